#ifndef LAUNCHER_FRAME_H
#define LAUNCHER_FRAME_H

#include "launcher_mw.h"
#include "zell_frame.h"

enum { LAUNCHER_WIDTH = 480, LAUNCHER_HEIGHT = 300 };

// The launcher's undecorated top-level window: no title bar, border or
// task-bar entry; the main window fills it.
class launcher_frame : public zell_frame {
public:
    launcher_frame(const wxString &title, const wxPoint &position, const wxSize &size);

    launcher_mw *get_main_window() const { return main_window; }

private:
    launcher_mw *main_window;

    void OnClose(wxCloseEvent &event);
};

// Where the frame goes on a display work area of the given size: centred,
// relative to the desktop origin (the area's own origin is not added). A size
// below 1 is reported and taken as 640 x 480.
wxPoint launcher_frame_position(int area_width, int area_height);

#endif
