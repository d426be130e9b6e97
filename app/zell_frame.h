#ifndef ZELL_FRAME_H
#define ZELL_FRAME_H

#include <wx/frame.h>
#include <wx/iconbndl.h>

// The in-house top-level frame: named "zell frame <title>", and wearing the
// process-wide icons when any were added.
class zell_frame : public wxFrame {
public:
    zell_frame(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
               const wxSize &size, long style);
};

// Icons every new frame takes; empty unless the program adds some.
wxIconBundle &zell_frame_icons();

#endif
