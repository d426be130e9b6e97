#ifndef LAUNCHER_APP_H
#define LAUNCHER_APP_H

#include <wx/app.h>

// The application object the toolkit creates. OnInit runs the whole start-up
// and then leaves everything to the main window's timer; OnExit runs only
// when the main loop ends because the launcher window closed.
class launcher_app : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(launcher_app);

#endif
