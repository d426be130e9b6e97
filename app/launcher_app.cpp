#include "launcher_app.h"

#include <signal.h>
#include <stdio.h>

#include <wx/display.h>

#include "launcher_command_line.h"
#include "launcher_config_file.h"
#include "launcher_exit.h"
#include "launcher_frame.h"
#include "launcher_globals.h"
#include "launcher_log.h"
#include "launcher_splash.h"
#include "ovu_updater_run.h"
#include "updater_thread.h"
#include "zell_config_directory.h"
#include "zell_debug_log.h"
#include "zell_ssl_startup.h"

static const char launcher_title[] = "Quillmere Launcher";

static void set_up_debug_log()
{
    zell_fixed_string log_path(zell_client_get_config_directory());
    log_path.append("/skiff_launcher_log.txt");
    zell_client_set_debug_logfile_name(log_path.text);
}

static wxRect display_work_area(const wxWindow *frame)
{
    int index = wxDisplay::GetFromWindow(frame);
    return wxDisplay(index == wxNOT_FOUND ? 0u : (unsigned)index).GetClientArea();
}

static launcher_frame *open_launcher_window()
{
    load_splash_image();
    launcher_frame *frame = new launcher_frame(launcher_title, wxDefaultPosition,
                                               wxSize(LAUNCHER_WIDTH, LAUNCHER_HEIGHT));
    wxRect area = display_work_area(frame);
    frame->Move(launcher_frame_position(area.GetWidth(), area.GetHeight()));
    frame->Show();
    return frame;
}

static void start_first_update(launcher_mw *window)
{
    prepare_updater_lock_path();
    if (!take_updater_lock()) {
        launcher_log(1, "OnInit(), unable to get updater file lock.\n");
        return;
    }
    start_updater_thread(window);
}

bool launcher_app::OnInit()
{
    if (!zell_client_set_up_config_directory("Quillmere")) {
        printf("Boot failed, unable to get at system config directory.\n");
        launcher_exit_now(1);
    }
    verbose_printing = 1;
    debug_level = 3;
    set_up_debug_log();
    launcher_log(2, "--------------------------- LAUNCHER START --------------------------\n");
    signal(SIGPIPE, SIG_IGN);
    if (!init_ssl())
        launcher_log(0, "Boot failed, SSL startup is broken.\n");
    load_system_config_file();
    ovu_set_beta_query(get_beta_test_enable);
    build_launcher_paths();
    launcher_parse_command_line(argv.GetArguments());
    launcher_frame *frame = open_launcher_window();
    SetTopWindow(frame);
    start_first_update(frame->get_main_window());
    return true;
}

int launcher_app::OnExit()
{
    launcher_log(2, "--------------------------- LAUNCHER EXIT --------------------------\n");
    wxApp::OnExit();
    return 0;
}
