#include "zell_frame.h"

zell_frame::zell_frame(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
                       const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style, title)
{
    SetName(wxString("zell frame ") + title);
    // A redraw of any child draws the frame's background too, through a
    // drawing context that asks for these; unset, each ask queries the
    // toolkit's theme anew. Kept as the frame's own, children don't inherit them.
    SetOwnFont(GetFont());
    SetOwnForegroundColour(GetForegroundColour());
    SetOwnBackgroundColour(GetBackgroundColour());
    if (!zell_frame_icons().IsEmpty())
        SetIcons(zell_frame_icons());
}

wxIconBundle &zell_frame_icons()
{
    static wxIconBundle icons;
    return icons;
}
