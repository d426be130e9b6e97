/*
 * Shows a percentage as a bar that is repainted only when its value moves. set_value stores the
 * value atomically and asks for a repaint if it differs from last_drawn_value. set_value_quiet
 * only stores the value, leaving that comparison to a later refresh_if_changed. A request marks
 * the picture changed, so the next paint calls render, which fills two rectangles and records the
 * value it drew.
 */
#include "zell_progress_bar.h"

#include <math.h>

zell_progress_bar::zell_progress_bar(wxWindow *parent, wxWindowID id, const wxString &name)
    : zell_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      last_drawn_value(-1.0), value(0.0), fill_colour{ 0, 255, 0 }, empty_colour{ 0, 0, 0 }
{
}

void zell_progress_bar::set_fill_colour(int red, int green, int blue)
{
    fill_colour = zell_rgb{ red, green, blue };
}

void zell_progress_bar::set_empty_colour(int red, int green, int blue)
{
    empty_colour = zell_rgb{ red, green, blue };
}

// A NaN would never compare equal to the value drawn, so it is kept as 0.
static double sane_percentage(double percentage)
{
    return isnan(percentage) ? 0.0 : percentage;
}

void zell_progress_bar::set_value(double new_value)
{
    value.store(sane_percentage(new_value));
    refresh_if_changed();
}

void zell_progress_bar::set_value_quiet(double new_value)
{
    value.store(sane_percentage(new_value));
}

void zell_progress_bar::refresh_if_changed()
{
    if (value.load() != last_drawn_value)
        request_redraw(false);
}

void zell_progress_bar::request_redraw(bool size_changed)
{
    (void)size_changed;
    mark_picture_changed();
    Refresh(false);
}

void zell_progress_bar::render(zell_bitmap &bitmap)
{
    wxSize border = GetWindowBorderSize();
    int width = GetSize().GetWidth() - border.GetWidth();
    int height = GetSize().GetHeight() - border.GetHeight();
    double shown = value.load();
    int filled = filled_width(width, shown);
    if (filled > 0)
        bitmap.DrawFilledRectangle(0, 0, filled - 1, height - 1, fill_colour);
    if (filled < width)
        bitmap.DrawFilledRectangle(filled, 0, width - 1, height - 1, empty_colour);
    // Recorded so that later calls passing the same value skip the repaint.
    last_drawn_value = shown;
}

int zell_progress_bar::filled_width(int width, double shown_value)
{
    // Limited in floating point first: a huge value must not overflow the int.
    double filled_exact = width * shown_value / 100.0;
    // For example, 200 columns at 37.5 give 75 filled; at 150 the exact 300 clamps to 200, and a
    // negative value falls through to 0.
    if (filled_exact >= width)
        return width;
    if (filled_exact > 0)
        return (int)filled_exact;
    return 0;
}
