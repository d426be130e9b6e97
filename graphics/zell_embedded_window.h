#ifndef ZELL_EMBEDDED_WINDOW_H
#define ZELL_EMBEDDED_WINDOW_H

#include <wx/window.h>

#include "zell_bitmap.h"

// A window that composes its whole picture itself: a subclass renders into
// the backing bitmap and every paint copies that bitmap to the screen in one
// piece, without erasing the background first, so it never flickers.
// Windows may also join a process-wide list that receives animation ticks
// (GUI thread only); a window leaves the list when it is destroyed.
class zell_embedded_window : public wxWindow {
public:
    zell_embedded_window(wxWindow *parent, wxWindowID id, const wxString &name, const wxPoint &position,
                         const wxSize &size, long style);
    ~zell_embedded_window() override;

    virtual void request_redraw(bool size_changed) = 0;
    virtual void render(zell_bitmap &bitmap) = 0;
    // Returns nonzero to stay in the animation list, 0 to leave it.
    virtual int animation_callback(unsigned elapsed_ms);
    // Only these two replace the backing bitmap; each dimension is at least 1.
    virtual void set_size(int x, int y, int width, int height);
    virtual void set_client_size(int width, int height);

    zell_bitmap *get_backing_bitmap() const { return backing_bitmap; }

    static void start_animation(zell_embedded_window *window);
    static void stop_animation(zell_embedded_window *window);
    static int is_animated(const zell_embedded_window *window);
    static void animation_tick(unsigned elapsed_ms);

private:
    zell_bitmap *backing_bitmap;
    zell_embedded_window *next_animated;

    void OnPaint(wxPaintEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnEraseBackground(wxEraseEvent &event);
    int resize_backing_bitmap(int width, int height);
};

#endif
