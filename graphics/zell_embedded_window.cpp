#include "zell_embedded_window.h"

#include <wx/dcclient.h>

#include "zell_debug_log.h"
#include "zell_window_attributes.h"

static zell_embedded_window *animation_head = nullptr;

static int at_least_one(int value)
{
    return value < 1 ? 1 : value;
}

zell_embedded_window::zell_embedded_window(wxWindow *parent, wxWindowID id, const wxString &name,
                                           const wxPoint &position, const wxSize &size, long style)
    : wxWindow(parent, id, position, size, style, name),
      backing_bitmap(new zell_bitmap(at_least_one(size.GetWidth()), at_least_one(size.GetHeight()))),
      picture_changed(1), next_animated(nullptr)
{
    zell_keep_own_attributes(this);
    // The paint covers the whole window: no erase, so no drawing context for one.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &zell_embedded_window::OnPaint, this);
    Bind(wxEVT_SIZE, &zell_embedded_window::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &zell_embedded_window::OnEraseBackground, this);
}

zell_embedded_window::~zell_embedded_window()
{
    stop_animation(this);
    delete backing_bitmap;
    backing_bitmap = nullptr;
}

int zell_embedded_window::animation_callback(unsigned elapsed_ms)
{
    (void)elapsed_ms;
    if (debug_level > 0)
        zell_debug_printf("Error in zell_embedded_window::animation_callback(), this handler should never be called.\n");
    return 0;
}

// Returns 1 when the bitmap was replaced because the size changed. A bitmap
// left behind by a resize through the toolkit's own calls is replaced too,
// so that after this the bitmap always matches the window.
int zell_embedded_window::resize_backing_bitmap(int width, int height)
{
    wxSize wanted(width, height);
    if (GetSize() == wanted && backing_bitmap->GetSize() == wanted)
        return 0;
    delete backing_bitmap;
    backing_bitmap = new zell_bitmap(width, height);
    picture_changed = 1;
    return 1;
}

void zell_embedded_window::set_size(int x, int y, int width, int height)
{
    width = at_least_one(width);
    height = at_least_one(height);
    int changed = resize_backing_bitmap(width, height);
    SetSize(x, y, width, height);
    request_redraw(changed != 0);
}

void zell_embedded_window::set_client_size(int width, int height)
{
    width = at_least_one(width);
    height = at_least_one(height);
    int changed = resize_backing_bitmap(width, height);
    SetSize(wxSize(width, height));
    request_redraw(changed != 0);
}

void zell_embedded_window::OnPaint(wxPaintEvent &event)
{
    (void)event;
    wxPaintDC dc(this);
    if (!IsShown())
        return;
    if (picture_changed) {
        picture_changed = 0;
        render(*backing_bitmap);
    }
    dc.DrawBitmap(*backing_bitmap, 0, 0, false);
}

// Handled without a Skip: the backing bitmap keeps its size until set_size.
void zell_embedded_window::OnSize(wxSizeEvent &event)
{
    (void)event;
}

// Handled without a Skip, so the background is never erased before a paint.
void zell_embedded_window::OnEraseBackground(wxEraseEvent &event)
{
    (void)event;
}

int zell_embedded_window::is_animated(const zell_embedded_window *window)
{
    for (zell_embedded_window *listed = animation_head; listed; listed = listed->next_animated) {
        if (listed == window)
            return 1;
    }
    return 0;
}

void zell_embedded_window::start_animation(zell_embedded_window *window)
{
    if (!window) {
        if (debug_level > 0)
            zell_debug_printf("Error in zell_embedded_window::start_animation(), NULL window.\n");
        return;
    }
    if (is_animated(window))
        return;
    window->next_animated = animation_head;
    animation_head = window;
}

void zell_embedded_window::stop_animation(zell_embedded_window *window)
{
    zell_embedded_window **link = &animation_head;
    while (*link && *link != window)
        link = &(*link)->next_animated;
    if (!*link)
        return;
    *link = window->next_animated;
    window->next_animated = nullptr;
}

void zell_embedded_window::animation_tick(unsigned elapsed_ms)
{
    zell_embedded_window *window = animation_head;
    while (window) {
        zell_embedded_window *next = window->next_animated;
        if (!window->animation_callback(elapsed_ms))
            stop_animation(window);
        // A callback that took its successor out of the list (or destroyed it)
        // ends this tick; the rest of the list is served on the next one.
        if (next && !is_animated(next))
            return;
        window = next;
    }
}
