#include "launcher_mw.h"

#include <stdio.h>
#include <string.h>

#include "boot_selection.h"
#include "launcher_config_file.h"
#include "launcher_exit.h"
#include "launcher_globals.h"
#include "launcher_log.h"
#include "launcher_splash.h"
#include "updater_thread.h"
#include "zell_config_directory.h"

std::atomic<int> window_constructed(0);

enum {
    KEY_ESCAPE = 27,
    KEY_B = 66,
    KEY_Q = 81,
    LOCK_GIVE_UP_MS = 3000,
    EARLIEST_BOOT_MS = 1000
};

struct launcher_rect {
    int x, y, width, height;
};

static const launcher_rect status_line_rects[3] = {
    { 10, 230, 460, 15 },
    { 10, 245, 460, 15 },
    { 10, 260, 460, 15 },
};
static const launcher_rect progress_bar_rect = { 10, 280, 460, 10 };

static void close_from_boot(void *window)
{
    static_cast<launcher_mw *>(window)->close_launcher_window();
}

launcher_mw::launcher_mw(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
                         const wxSize &size, long style)
    : zell_embedded_window(parent, id, title, position, size, style),
      options_mode(0),
      timer(this, TIMER_ID),
      elapsed_ms(0),
      status_lines(),
      progress_bar(nullptr),
      progress_event_source(this, PROGRESS_EVENT_ID),
      closing(0),
      progress_event_pending(0),
      progress_wait_ticks(0),
      progress_deferred(0)
{
    reported_progress.init();
    boot_schedule.init();
    for (wxStaticText *&line : status_lines)
        line = new wxStaticText(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                                "staticText");
    SetBackgroundColour(wxColour(0, 0, 0));
    progress_bar = new zell_progress_bar(this, wxID_ANY, "Downloader progress bar");
    progress_bar->set_empty_colour(32, 32, 32);
    progress_bar->set_fill_colour(128, 128, 128);
    progress_bar->set_size(progress_bar_rect.x, progress_bar_rect.y, progress_bar_rect.width,
                           progress_bar_rect.height);
    progress_bar->Show();
    for (int i = 0; i < 3; i++) {
        status_lines[i]->Move(status_line_rects[i].x, status_line_rects[i].y);
        status_lines[i]->SetSize(status_line_rects[i].width, status_line_rects[i].height);
    }
    options_mode = 0;
    elapsed_ms = 0;
    Bind(wxEVT_TIMER, &launcher_mw::OnTimer, this, TIMER_ID);
    Bind(wxEVT_TIMER, &launcher_mw::OnProgress, this, PROGRESS_EVENT_ID);
    Bind(wxEVT_KEY_DOWN, &launcher_mw::OnKeyDown, this);
    boot_set_close_callback(close_from_boot, this);
    window_constructed = 1;
    tick_clock.start(launcher_tick_clock::monotonic_now_us(), TICK_MS);
    timer.StartOnce(TICK_MS);
    SetFocus();
}

launcher_mw::~launcher_mw()
{
    timer.Stop();
    boot_set_close_callback(nullptr, nullptr);
}

void launcher_mw::request_redraw(bool)
{
    mark_picture_changed();
    Refresh(false);
}

void launcher_mw::render(zell_bitmap &bitmap)
{
    if (splash_image != nullptr)
        bitmap.DrawBitmapUseAlpha(splash_image, 0, 0);
}

// Paths are bytes from the file system; one that isn't UTF-8 is shown as Latin-1.
static wxString status_text_to_wide(const char *text)
{
    wxString wide = wxString::FromUTF8(text);
    if (wide.empty() && text[0] != '\0')
        wide = wxString(text, wxConvISO8859_1);
    return wide;
}

// A line set again with its own text would still be laid out and redrawn.
void launcher_mw::set_status_line(int index, const char *text)
{
    // As plain text: a '&' in a path is no mnemonic marker.
    wxString label = wxControl::EscapeMnemonics(status_text_to_wide(text));
    if (status_lines[index]->GetLabel() == label)
        return;
    status_lines[index]->SetLabel(label);
}

void launcher_mw::update_status_text()
{
    for (wxStaticText *line : status_lines)
        line->SetForegroundColour(wxColour(255, 255, 255));
    int beta = get_beta_test_enable();

    zell_fixed_string line1;
    if (beta) {
        line1.set("Config Dir: ");
        line1.append(zell_client_get_config_directory());
    }
    set_status_line(0, line1.text);

    if (options_mode) {
        zell_fixed_string line2("Launcher Version: ");
        line2.append(launcher_version);
        if (beta)
            line2.append(" - beta test mode enabled");
        set_status_line(1, line2.text);
        set_status_line(2, beta ? "Press 'escape' to continue, 'b' to leave BETA TEST mode."
                                : "Press 'escape' to continue, 'b' to enter BETA TEST mode.");
        return;
    }
    set_status_line(1, beta ? "(beta test mode - press 'escape' for options)" : "(press 'escape' for options)");
    double progress = progress_bar->get_value();
    if (boot_schedule.failed_passes > 0 && updater_done) {
        set_status_line(2, "Could not start the game - skiff_launcher_log.txt says why.");
    } else if (progress > 0.0) {
        char line3[LAUNCHER_PROGRESS_TEXT_SIZE];
        launcher_progress_text(line3, progress);
        set_status_line(2, line3);
    } else {
        set_status_line(2, updater_started ? "Checking for updates..." : "");
    }
}

void launcher_mw::set_download_progress(double percent)
{
    progress_bar->set_value_quiet(percent);
    if (!reported_progress.change(progress_bar->get_value(), progress_bar_rect.width))
        return;
    if (progress_event_pending.exchange(1))
        return;
    wxTimerEvent event(progress_event_source);
    event.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(event);
}

// A download reports far more often than a player can read: a change is
// drawn at most once in PROGRESS_SHOW_TICKS ticks (ten times a second), and
// the newest value is the one drawn. Each drawing costs the toolkit a text
// layout and the bar a new picture, about a millisecond while a fast
// download keeps the caches busy.
void launcher_mw::OnProgress(wxTimerEvent &)
{
    if (progress_wait_ticks > 0) {
        progress_deferred = 1;
        return;
    }
    show_progress();
}

void launcher_mw::show_progress()
{
    // Cleared before the value is read: a value stored after this posts anew.
    progress_event_pending = 0;
    progress_deferred = 0;
    progress_wait_ticks = PROGRESS_SHOW_TICKS;
    progress_bar->refresh_if_changed();
    update_status_text();
}

void launcher_mw::toggle_options_mode()
{
    options_mode = !options_mode;
    update_status_text();
}

void launcher_mw::toggle_beta_mode()
{
    set_beta_test_enable(!get_beta_test_enable());
    update_status_text();
    // A window on its way out must not get an updater thread reporting to it.
    if (closing || !updater_done)
        return;
    if (!take_updater_lock())
        return;
    launcher_log(1, "OnTimer(), late start of updater thread.\n");
    start_updater_thread(this);
}

void launcher_mw::OnKeyDown(wxKeyEvent &event)
{
    switch (event.GetKeyCode()) {
    case KEY_ESCAPE:
        toggle_options_mode();
        break;
    case KEY_B:
        toggle_beta_mode();
        break;
    case KEY_Q:
        launcher_exit_now(0);
    default:
        break;
    }
    event.Skip();
}

void launcher_mw::close_launcher_window()
{
    if (closing)
        return;
    stop_for_close();
    GetParent()->Close(true);
}

void launcher_mw::stop_for_close()
{
    closing = 1;
    timer.Stop();
}

void launcher_mw::retry_updater_lock()
{
    if (take_updater_lock()) {
        launcher_log(1, "OnTimer(), late start of updater thread.\n");
        start_updater_thread(this);
        return;
    }
    if (elapsed_ms <= LOCK_GIVE_UP_MS)
        return;
    launcher_log(0, "\n");
    if (updater_lock_error != 0) {
        launcher_log(0, "Sorry, the launcher cannot open its lock file '%s': %s.\n", updater_lock_path.text,
                     strerror(updater_lock_error));
        launcher_log(0, "Please check that its directory can be created and written to.\n");
    } else {
        launcher_log(0, "Sorry, it looks like there's another version of the launcher downloading\n");
        launcher_log(0, "updates right now.  Please try again when it's finished.\n");
    }
    launcher_log(0, "\n");
    close_launcher_window();
}

void launcher_mw::OnTimer(wxTimerEvent &event)
{
    // Set after a 20 ms wait each, the ticks would fall behind by the time
    // each one takes to arrive.
    if (&event.GetTimer() == &timer && !closing)
        timer.StartOnce(tick_clock.next_delay_ms(launcher_tick_clock::monotonic_now_us()));
    if (!window_constructed) {
        launcher_log(0, "launcher_mw::OnTimer() - constructor not finished?\n");
        return;
    }
    if (closing)
        return;
    if (progress_wait_ticks > 0)
        progress_wait_ticks--;
    if (progress_deferred && progress_wait_ticks == 0)
        show_progress();
    elapsed_ms += TICK_MS;
    zell_embedded_window::animation_tick(TICK_MS);
    if (updater_lock_fd < 0) {
        retry_updater_lock();
        return;
    }
    if (elapsed_ms <= EARLIEST_BOOT_MS || !updater_done || options_mode || !boot_schedule.is_due(elapsed_ms))
        return;
    run_boot_pass();
}

// A pass that returns with the window staying open started nothing. The
// first such pass logged every step; later ones add one line each.
void launcher_mw::run_boot_pass()
{
    boot_newest_executable(boot_schedule.failed_passes > 0);
    if (closing)
        return;
    boot_schedule.note_failed_pass(elapsed_ms);
    launcher_log(0, "Could not start the game (attempt %d); trying again in %d s.\n", boot_schedule.failed_passes,
                 boot_schedule.delay_ms / 1000);
    update_status_text();
}
