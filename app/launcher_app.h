#ifndef LAUNCHER_APP_H
#define LAUNCHER_APP_H

#include <wx/app.h>

// The application object the toolkit creates. Initialize runs the start-up
// that needs no display (up to the command line) before the toolkit opens
// one; OnInit opens the window, starts the updater and then leaves
// everything to the main window's timer; OnExit runs only when the main loop
// ends because the launcher window closed.
class launcher_app : public wxApp {
public:
    bool Initialize(int &argc, wxChar **argv) override;
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(launcher_app);

#endif
