/*
 * Builds the base top-level frame, naming it after its title and giving it the shared icon bundle.
 */
#include "zell_frame.h"

#include "zell_window_attributes.h"

zell_frame::zell_frame(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
                       const wxSize &size, long style)
    : wxFrame(parent, id, title, position, size, style, title)
{
    SetName(wxString("zell frame ") + title);
    // A redraw of any child draws the frame's background too.
    zell_keep_own_attributes(this);
    if (!zell_frame_icons().IsEmpty())
        SetIcons(zell_frame_icons());
}

wxIconBundle &zell_frame_icons()
{
    // One bundle for the process, made on first use; frames constructed before icons are added
    // keep none.
    static wxIconBundle icons;
    return icons;
}
