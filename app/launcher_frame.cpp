#include "launcher_frame.h"

#include <wx/app.h>

#include "launcher_exit.h"
#include "launcher_log.h"
#include "updater_thread.h"

launcher_frame::launcher_frame(const wxString &title, const wxPoint &position, const wxSize &size)
    : zell_frame(nullptr, wxID_ANY, title, position, size, wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN),
      main_window(new launcher_mw(this, wxID_ANY, title, position, size, wxBORDER_NONE))
{
    Bind(wxEVT_CLOSE_WINDOW, &launcher_frame::OnClose, this);
}

// The updater thread reports progress to the main window, so the window must
// not be destroyed under a running update: closing then leaves the process
// at once, through the application's exit hook as a normal close would.
// Otherwise the window goes later, and until then neither a tick nor the B
// key may start a thread for it.
void launcher_frame::OnClose(wxCloseEvent &event)
{
    if (updater_started && !updater_done) {
        wxTheApp->OnExit();
        launcher_exit_now(0);
    }
    main_window->stop_for_close();
    event.Skip();
}

wxPoint launcher_frame_position(int area_width, int area_height)
{
    if (area_width < 1) {
        launcher_log(0, "Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n", area_width);
        area_width = 640;
    }
    if (area_height < 1) {
        launcher_log(0, "Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n", area_height);
        area_height = 480;
    }
    launcher_log(1, "OnInit(), got screen/display size of %d, %d.\n", area_width, area_height);
    return wxPoint((area_width - LAUNCHER_WIDTH) / 2, (area_height - LAUNCHER_HEIGHT) / 2);
}
