#include "launcher_app.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <wx/display.h>
#include <wx/log.h>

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
#include "zell_file_rotation.h"
#include "zell_ssl_startup.h"

static const char launcher_title[] = "Quillmere Launcher";

// The log grows on every run; past 4 MiB it starts afresh and the previous
// one is kept beside it, replacing an older one.
static const int64_t debug_log_limit = 4 * 1024 * 1024;

static void set_up_debug_log()
{
    zell_fixed_string log_path(zell_client_get_config_directory());
    log_path.append("/skiff_launcher_log.txt");
    zell_fixed_string old_log_path(zell_client_get_config_directory());
    old_log_path.append("/skiff_launcher_log.old.txt");
    zell_rotate_file_over(log_path.text, old_log_path.text, debug_log_limit);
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

// Start-up before the toolkit opens the display: the configuration
// directory, the debug log, TLS, the configuration file, the paths and the
// command line. So --help, --version and a wrong option answer on the
// terminal even where no display can be opened.
static void start_up_before_display(int argc, wxChar **argv)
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
    wxArrayString arguments;
    for (int i = 0; i < argc; i++)
        arguments.Add(argv[i]);
    launcher_parse_command_line(arguments);
}

// The toolkit found no display: one line on standard error that says why,
// the same in the log, and status 1 rather than the toolkit's 255.
[[noreturn]] static void exit_without_display()
{
    const char *display = getenv("DISPLAY");
    zell_fixed_string reason;
    if (display == nullptr || *display == '\0')
        reason.set("unable to open a display: DISPLAY is not set.\n");
    else
        reason.printf("unable to open the display '%s' named by DISPLAY.\n", display);
    fprintf(stderr, "skiff_launcher: %s", reason.text);
    launcher_log(0, "Boot failed, %s", reason.text);
    launcher_exit_now(1);
}

bool launcher_app::Initialize(int &argc, wxChar **argv)
{
    start_up_before_display(argc, argv);
    bool opened;
    {
        // The toolkit's own complaint names neither the variable nor our
        // program; one line of ours says both.
        wxLogNull quiet;
        opened = wxApp::Initialize(argc, argv);
    }
    if (!opened)
        exit_without_display();
    return true;
}

bool launcher_app::OnInit()
{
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
