#ifndef ZELL_PROGRESS_BAR_H
#define ZELL_PROGRESS_BAR_H

#include <atomic>

#include "zell_embedded_window.h"

// A horizontal bar showing a percentage: the filled part from the left in the
// fill colour, the rest in the empty colour. Values above 100 show a full bar,
// negative ones an empty bar. A repaint is asked for only when the value
// differs from the one last drawn.
class zell_progress_bar : public zell_embedded_window {
public:
    zell_progress_bar(wxWindow *parent, wxWindowID id, const wxString &name);

    void set_fill_colour(int red, int green, int blue);
    void set_empty_colour(int red, int green, int blue);
    void set_value(double new_value);
    // Stores the value without asking for a repaint: safe from another thread.
    void set_value_quiet(double new_value);
    void refresh_if_changed();
    double get_value() const { return value.load(); }
    double get_last_drawn_value() const { return last_drawn_value; }

    void request_redraw(bool size_changed) override;
    void render(zell_bitmap &bitmap) override;

    // Columns filled for a value on a bar `width` columns wide.
    static int filled_width(int width, double shown_value);

private:
    double last_drawn_value;
    // Written by the updater thread, read by the GUI thread.
    std::atomic<double> value;
    zell_rgb fill_colour;
    zell_rgb empty_colour;
};

#endif
