#ifndef ZELL_EMBEDDED_WINDOW_H
#define ZELL_EMBEDDED_WINDOW_H

#include <wx/window.h>

#include "zell_bitmap.h"

// A window that composes its whole picture itself: a subclass renders into
// the backing bitmap and every paint copies that bitmap to the screen in one
// piece, without erasing the background first, so it never flickers. The
// picture is rendered again only after mark_picture_changed (or a new
// bitmap): a paint for a neighbour's sake or an uncovered part only copies.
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
    // The next paint renders the picture before it copies it.
    void mark_picture_changed() { picture_changed = 1; }

    static void start_animation(zell_embedded_window *window);
    static void stop_animation(zell_embedded_window *window);
    static int is_animated(const zell_embedded_window *window);
    static void animation_tick(unsigned elapsed_ms);

private:
    zell_bitmap *backing_bitmap;
    // Rendering writes the bitmap's pixels, so the toolkit converts it anew
    // for the screen: both are done only when the picture changed.
    int picture_changed;
    zell_embedded_window *next_animated;

    void OnPaint(wxPaintEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnEraseBackground(wxEraseEvent &event);
    int resize_backing_bitmap(int width, int height);
};

#endif
