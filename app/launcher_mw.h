#ifndef LAUNCHER_MW_H
#define LAUNCHER_MW_H

#include <atomic>

#include <wx/stattext.h>
#include <wx/timer.h>

#include "launcher_progress_shown.h"
#include "launcher_tick_clock.h"
#include "boot_retry.h"
#include "ovu_progress_receiver.h"
#include "zell_embedded_window.h"
#include "zell_progress_bar.h"

// 0 until the first launcher_mw has been fully constructed.
extern std::atomic<int> window_constructed;

// The launcher's main window: the splash picture with three status lines and
// the download progress bar over it. Its 20 ms timer drives everything after
// start-up: the lock retry, the give-up, and the boot of the client once the
// update is over. The updater thread reaches it only through
// set_download_progress.
class launcher_mw : public zell_embedded_window, public ovu_progress_receiver {
public:
    enum { TIMER_ID = 1, PROGRESS_EVENT_ID = 2, TICK_MS = 20 };
    // Progress is drawn at most once in this many ticks.
    enum { PROGRESS_SHOW_TICKS = 5 };

    launcher_mw(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
                const wxSize &size, long style);
    ~launcher_mw() override;

    void request_redraw(bool size_changed) override;
    void render(zell_bitmap &bitmap) override;

    void update_status_text();
    // Called on the updater thread: stores the value and, when the window
    // would show it differently, posts an event that redraws on the GUI
    // thread; at most one waits at a time, and the newest value is shown.
    void set_download_progress(double percent) override;
    void toggle_options_mode();
    void toggle_beta_mode();
    // Closes the frame later; no tick acts after this.
    void close_launcher_window();
    // The frame is closing (from a tick or the desktop): the timer stops and
    // no updater thread is started for this window any more.
    void stop_for_close();

    int get_options_mode() const { return options_mode; }
    int get_elapsed_ms() const { return elapsed_ms; }
    int is_closing() const { return closing; }
    wxString get_status_line(int index) const { return status_lines[index]->GetLabel(); }
    zell_progress_bar *get_progress_bar() const { return progress_bar; }

private:
    int options_mode;
    wxTimer timer;
    int elapsed_ms;
    wxStaticText *status_lines[3];
    zell_progress_bar *progress_bar;
    // Never started: the source of the progress events posted from the updater thread.
    wxTimer progress_event_source;
    int closing;
    // The timer runs one tick at a time, each set for its own deadline.
    launcher_tick_clock tick_clock;
    // Updater thread only: the picture of the value last reported.
    launcher_progress_shown reported_progress;
    // Set by the updater thread when it posts, cleared on the GUI thread
    // just before it reads the value to show it.
    std::atomic<int> progress_event_pending;
    // GUI thread: ticks to wait since progress was last shown; an event in
    // that time leaves its value to the tick that ends the wait, which shows
    // it (progress_deferred). The updater posts nothing while a value waits.
    int progress_wait_ticks;
    int progress_deferred;
    boot_retry boot_schedule;

    void OnTimer(wxTimerEvent &event);
    void OnProgress(wxTimerEvent &event);
    void show_progress();
    void OnKeyDown(wxKeyEvent &event);
    void retry_updater_lock();
    void run_boot_pass();
    void set_status_line(int index, const char *text);
};

#endif
