#include "zell_frame.h"

zell_frame::zell_frame(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
                       const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style, title)
{
    SetName(wxString("zell frame ") + title);
    if (!zell_frame_icons().IsEmpty())
        SetIcons(zell_frame_icons());
}

wxIconBundle &zell_frame_icons()
{
    static wxIconBundle icons;
    return icons;
}
