// The main window's status lines and progress reports, in this process: the
// texts of both views, and progress posted from another thread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "launcher_config_file.h"
#include "launcher_frame.h"
#include "launcher_test_home.h"
#include "skiff_wx_environment.h"
#include "updater_thread.h"

namespace {

class launcher_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.set_up);
        updater_started = 0;
        updater_done = 0;
        beta_test_enable = 0;
        frame = new launcher_frame("Quillmere Launcher", wxDefaultPosition, wxSize(480, 300));
        window = frame->get_main_window();
    }

    void TearDown() override
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
        updater_started = 0;
        beta_test_enable = 0;
    }

    std::string line(int index) const { return window->get_status_line(index).ToStdString(); }

    launcher_test_home home;
    launcher_frame *frame = nullptr;
    launcher_mw *window = nullptr;
};

TEST_F(launcher_window, lines_start_as_the_title_until_the_first_update)
{
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(line(i), "Quillmere Launcher");
    EXPECT_EQ(frame->GetName(), "zell frame Quillmere Launcher");
    EXPECT_EQ(window->GetClientSize(), wxSize(480, 300));
    EXPECT_EQ(window->get_progress_bar()->GetName(), "Downloader progress bar");
    EXPECT_EQ(window->get_progress_bar()->GetRect(), wxRect(10, 280, 460, 10));
    EXPECT_EQ(window->GetBackgroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(frame->GetWindowStyleFlag() & (wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN | wxCAPTION |
                                             wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX),
              wxFRAME_TOOL_WINDOW | wxWANTS_CHARS | wxCLIP_CHILDREN);
    std::vector<wxRect> lines;
    for (wxWindow *child : window->GetChildren())
        if (child->GetName() == "staticText")
            lines.push_back(child->GetRect());
    EXPECT_EQ(lines, (std::vector<wxRect>{ { 10, 230, 460, 15 }, { 10, 245, 460, 15 }, { 10, 260, 460, 15 } }));
}

// What the 20 ms tick does as the counter climbs: the lock retry gives up
// only past 3000 ms, the boot comes only past 1000 ms, after the update and
// outside the options view. An empty manifest makes the boot close the window.
struct tick_case {
    const char *label;
    int lock_fd;
    int lock_file_opens; // the lock file opens, so another process holds the lock
    int done;
    int options;
    int quiet_ticks; // ticks after which nothing has happened yet
    int closes;      // whether the next tick closes the window
    const char *first_line; // {lock} stands for the lock file's path
};

// Another process holding the updater lock on path, until the object goes.
class lock_held_elsewhere {
public:
    explicit lock_held_elsewhere(const std::string &path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            char taken = fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 'T' : 'F';
            char wait_for_end;
            if (write(ready[1], &taken, 1) == 1)
                while (read(hold[0], &wait_for_end, 1) > 0)
                    ;
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        char taken = 0;
        held = read(ready[0], &taken, 1) == 1 && taken == 'T';
        close(ready[0]);
    }
    ~lock_held_elsewhere()
    {
        close(hold[1]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    bool held = false;

private:
    int hold[2] = { -1, -1 };
    pid_t pid = -1;
};

void PrintTo(const tick_case &c, std::ostream *out)
{
    *out << c.label;
}

class launcher_ticks : public launcher_window, public ::testing::WithParamInterface<tick_case> {};

TEST_P(launcher_ticks, act_at_their_time)
{
    const tick_case &c = GetParam();
    std::string lock_path = home.file("executables/lock.tmp");
    if (!c.lock_file_opens) {
        // A file stands where the lock file's directory goes.
        skiff_write_file(home.file("blocker"), "");
        lock_path = home.file("blocker/lock.tmp");
    }
    lock_held_elsewhere other(home.file("executables/lock.tmp"));
    ASSERT_TRUE(other.held);
    updater_lock_path.set(lock_path.c_str());
    std::string first_line = c.first_line;
    if (first_line.find("{lock}") != std::string::npos)
        first_line.replace(first_line.find("{lock}"), 6, lock_path);
    skiff_write_file(home.file("executables/update_manifest.lst"), "");
    updater_lock_fd = c.lock_fd;
    updater_done = c.done;
    if (c.options)
        window->toggle_options_mode();
    skiff_log_capture log(3);
    wxTimer tick_source(window, launcher_mw::TIMER_ID);
    wxTimerEvent tick(tick_source);
    for (int i = 0; i < c.quiet_ticks; i++)
        window->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(window->get_elapsed_ms(), c.quiet_ticks * 20);
    EXPECT_FALSE(window->is_closing());
    EXPECT_FALSE(log.contains(first_line));
    window->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(window->is_closing(), c.closes);
    EXPECT_EQ(log.contains(first_line), c.closes != 0) << log.text();
    EXPECT_FALSE(log.contains("late start"));
    // Only a lock another process holds is blamed on another launcher.
    EXPECT_EQ(log.contains("another version of the launcher"), c.lock_fd < 0 && c.lock_file_opens) << log.text();
    updater_lock_fd = -1;
}

const char give_up_lines[] = "\nSorry, it looks like there's another version of the launcher downloading\n"
                             "updates right now.  Please try again when it's finished.\n\n";
const char unusable_lock_lines[] = "\nSorry, the launcher cannot open its lock file '{lock}': Not a directory.\n"
                                   "Please check that its directory can be created and written to.\n\n";
const char no_executables[] = "Sorry, no executables found - cannot start game.\n";

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_ticks,
    ::testing::Values(tick_case{ "gives_up_after_3000", -1, 1, 0, 0, 150, 1, give_up_lines },
                      tick_case{ "lock_file_unusable", -1, 0, 0, 0, 150, 1, unusable_lock_lines },
                      tick_case{ "boots_after_1000", 1000, 1, 1, 0, 50, 1, no_executables },
                      tick_case{ "no_boot_in_options_view", 1000, 1, 1, 1, 200, 0, no_executables },
                      tick_case{ "no_boot_while_updating", 1000, 1, 0, 0, 200, 0, no_executables }),
    [](const ::testing::TestParamInfo<tick_case> &info) { return std::string(info.param.label); });

struct status_case {
    const char *label;
    int beta;
    int options;
    int started;
    double progress;
    const char *line2;
    const char *line3;
};

class launcher_status_text : public launcher_window, public ::testing::WithParamInterface<status_case> {};

void PrintTo(const status_case &c, std::ostream *out)
{
    *out << c.label;
}

TEST_P(launcher_status_text, shows_mode_beta_and_progress)
{
    const status_case &c = GetParam();
    beta_test_enable = c.beta;
    updater_started = c.started;
    window->get_progress_bar()->set_value_quiet(c.progress);
    if (c.options)
        window->toggle_options_mode();
    else
        window->update_status_text();
    std::string config_line = std::string("Config Dir: ") + zell_client_get_config_directory();
    EXPECT_EQ(line(0), c.beta ? config_line : "");
    EXPECT_EQ(line(1), c.line2);
    EXPECT_EQ(line(2), c.line3);
}

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_status_text,
    ::testing::Values(
        status_case{ "nothing_started", 0, 0, 0, 0.0, "(press 'escape' for options)", "" },
        status_case{ "checking", 0, 0, 1, 0.0, "(press 'escape' for options)", "Checking for updates..." },
        status_case{ "downloading", 1, 0, 1, 42.25, "(beta test mode - press 'escape' for options)",
                     "Downloading - 42.2%" },
        status_case{ "rounded_up", 0, 0, 1, 99.96, "(press 'escape' for options)", "Downloading - 100.0%" },
        status_case{ "options", 0, 1, 1, 50.0, "Launcher Version: 1.096-g64-rc5",
                     "Press 'escape' to continue, 'b' to enter BETA TEST mode." },
        status_case{ "options_beta", 1, 1, 0, 0.0, "Launcher Version: 1.096-g64-rc5 - beta test mode enabled",
                     "Press 'escape' to continue, 'b' to leave BETA TEST mode." }),
    [](const ::testing::TestParamInfo<status_case> &info) { return std::string(info.param.label); });

TEST_F(launcher_window, progress_from_another_thread_shows_once_the_event_is_handled)
{
    updater_started = 1;
    std::thread updater([this] { window->set_download_progress(12.5); });
    updater.join();
    EXPECT_EQ(window->get_progress_bar()->get_value(), 12.5);
    // Nothing on the GUI thread has run yet.
    EXPECT_EQ(line(2), "Quillmere Launcher");
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(line(2), "Downloading - 12.5%");
    EXPECT_EQ(line(1), "(press 'escape' for options)");
}

// Counts the progress events the window handles, and lets the window's own
// handler run too.
struct progress_event_counter {
    explicit progress_event_counter(launcher_mw *counted) : window(counted)
    {
        window->Bind(wxEVT_TIMER, &progress_event_counter::count, this, launcher_mw::PROGRESS_EVENT_ID);
    }
    ~progress_event_counter()
    {
        window->Unbind(wxEVT_TIMER, &progress_event_counter::count, this, launcher_mw::PROGRESS_EVENT_ID);
    }
    void count(wxTimerEvent &event)
    {
        handled++;
        event.Skip();
    }
    launcher_mw *window;
    int handled = 0;
};

// Status line 3 and the bar's filled columns, as the window shows them.
std::string shown_picture(launcher_mw *window)
{
    zell_progress_bar *bar = window->get_progress_bar();
    return window->get_status_line(2).ToStdString() + " | " +
           std::to_string(zell_progress_bar::filled_width(bar->GetSize().GetWidth(), bar->get_value()));
}

// The picture each value gives when every report is drawn: the window before
// it posted only changes showed this sequence while it kept up.
std::string expected_picture(double percent)
{
    char text[LAUNCHER_PROGRESS_TEXT_SIZE] = "Checking for updates...";
    if (percent > 0.0)
        launcher_progress_text(text, percent);
    return std::string(text) + " | " + std::to_string(zell_progress_bar::filled_width(460, percent));
}

// One 20 ms tick of the window's timer, as if this process held the updater
// lock (so the tick starts no updater) with the update still running.
void tick(launcher_mw *window)
{
    int lock_fd = updater_lock_fd;
    updater_lock_fd = 1000;
    updater_done = 0;
    wxTimer tick_source(window, launcher_mw::TIMER_ID);
    wxTimerEvent event(tick_source);
    window->GetEventHandler()->ProcessEvent(event);
    updater_lock_fd = lock_fd;
}

// A 1 GiB download reported per 8192-byte piece, then a run started again,
// reported in steps of `pieces_a_step` pieces, each step followed by
// `ticks_a_step` ticks (the last step by enough of them to end a wait): the
// distinct pictures the window showed, each after the GUI thread ran its
// events and after each tick, and the progress events it handled. The bar
// draws the value stored when it paints, so between ticks only the text
// tells what was shown last; texts are kept apart for that.
struct progress_run {
    std::vector<std::string> expected, shown;
    std::vector<std::string> expected_texts, shown_texts;
    int events = 0;
    int ticks = 0;
};

void note_picture(std::vector<std::string> &pictures, const std::string &picture)
{
    if (pictures.empty() || pictures.back() != picture)
        pictures.push_back(picture);
}

void note_shown(progress_run &run, launcher_mw *window)
{
    note_picture(run.shown, shown_picture(window));
    note_picture(run.shown_texts, window->get_status_line(2).ToStdString());
}

progress_run report_a_download(launcher_mw *window, int pieces_a_step, int ticks_a_step)
{
    progress_run run;
    progress_event_counter counter(window);
    std::vector<double> values;
    const double total = 1024.0 * 1024 * 1024;
    for (double done = 0; done <= total; done += 8192)
        values.push_back(done * 100 / total);
    values.insert(values.end(), { 99.96, 100.0, 0.0, 0.04, 0.05, 100.0 });
    for (size_t i = 0; i < values.size(); i++) {
        window->set_download_progress(values[i]);
        wxTheApp->ProcessPendingEvents();
        std::string picture = expected_picture(values[i]);
        note_picture(run.expected, picture);
        note_picture(run.expected_texts, picture.substr(0, picture.find(" | ")));
        note_shown(run, window);
        bool last = i + 1 == values.size();
        if ((i + 1) % pieces_a_step != 0 && !last)
            continue;
        // After the last report the timer ticks on, as it does in the launcher.
        int ticks = last ? std::max(ticks_a_step, (int)launcher_mw::PROGRESS_SHOW_TICKS) : ticks_a_step;
        for (int t = 0; t < ticks; t++) {
            tick(window);
            run.ticks++;
            note_shown(run, window);
        }
    }
    run.events = counter.handled;
    return run;
}

// A GUI thread that keeps up shows every change, one event each.
TEST_F(launcher_window, progress_shows_the_same_sequence_with_one_event_per_change)
{
    updater_started = 1;
    progress_run run = report_a_download(window, 1, launcher_mw::PROGRESS_SHOW_TICKS);
    EXPECT_EQ(run.shown, run.expected);
    EXPECT_EQ(run.events, (int)run.expected.size());
    EXPECT_EQ(line(2), "Downloading - 100.0%");
}

// Reports faster than the window draws: at most one change is shown in each
// wait of PROGRESS_SHOW_TICKS ticks, each a picture of the full sequence in
// its order, and the last one is shown.
TEST_F(launcher_window, progress_faster_than_the_ticks_shows_a_change_a_wait_ending_on_the_last)
{
    updater_started = 1;
    progress_run run = report_a_download(window, 250, 1);
    ASSERT_FALSE(run.shown.empty());
    EXPECT_EQ(run.shown.back(), run.expected.back());
    EXPECT_EQ(line(2), "Downloading - 100.0%");
    const int waits = run.ticks / launcher_mw::PROGRESS_SHOW_TICKS;
    // The first line is the title the window had before any report.
    EXPECT_LE(run.shown_texts.size(), (size_t)waits + 2);
    EXPECT_LE(run.events, waits + 2);
    EXPECT_GT(run.shown_texts.size(), (size_t)waits / 2) << "a change was shown in most waits";
    // The run's two passes make the sequence repeat; each text shown after
    // the title is found in order after the one before it.
    size_t at = 0;
    for (size_t i = 1; i < run.shown_texts.size(); i++) {
        const std::string &text = run.shown_texts[i];
        auto found = std::find(run.expected_texts.begin() + at, run.expected_texts.end(), text);
        ASSERT_NE(found, run.expected_texts.end()) << text << " out of order or never expected";
        at = found - run.expected_texts.begin();
    }
}

// An updater faster than the GUI thread: its reports wait as one event, and
// that event shows the last value.
TEST_F(launcher_window, progress_waiting_for_the_gui_thread_is_one_event_showing_the_last_value)
{
    updater_started = 1;
    progress_event_counter counter(window);
    std::thread updater([this] {
        for (int piece = 0; piece <= 20000; piece++)
            window->set_download_progress(piece * 100.0 / 20000);
    });
    updater.join();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(counter.handled, 1);
    EXPECT_EQ(line(2), "Downloading - 100.0%");
    EXPECT_EQ(window->get_progress_bar()->get_value(), 100.0);

    // The next change posts again; so soon after 100% was shown it waits
    // for the tick that ends the wait, and the updater posts nothing more
    // meanwhile.
    window->set_download_progress(50.0);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(counter.handled, 2);
    EXPECT_EQ(line(2), "Downloading - 100.0%");
    window->set_download_progress(60.0);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(counter.handled, 2);
    for (int t = 1; t < launcher_mw::PROGRESS_SHOW_TICKS; t++) {
        tick(window);
        EXPECT_EQ(line(2), "Downloading - 100.0%");
    }
    tick(window);
    EXPECT_EQ(line(2), "Downloading - 60.0%");
    EXPECT_EQ(window->get_progress_bar()->get_value(), 60.0);
}

TEST_F(launcher_window, beta_key_while_updating_saves_but_starts_nothing)
{
    updater_done = 0;
    updater_lock_fd = -1;
    window->toggle_beta_mode();
    EXPECT_EQ(get_beta_test_enable(), 1);
    EXPECT_NE(skiff_read_file(home.file("launcher.cfg")).find("<beta_test_enable>1</beta_test_enable>"),
              std::string::npos);
    EXPECT_EQ(updater_lock_fd, -1);
    EXPECT_EQ(updater_started, 0);
    EXPECT_EQ(line(1), "(beta test mode - press 'escape' for options)");
}

// A close from the desktop while the updater thread still reports to the
// window ends the process instead of destroying the window under it.
TEST_F(launcher_window, close_during_an_update_leaves_the_process_at_once)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    updater_started = 1;
    updater_done = 0;
    EXPECT_EXIT(frame->Close(true), ::testing::ExitedWithCode(0), "");
    updater_done = 1;
    EXPECT_TRUE(frame->Close(true));
    // With the update over the frame goes the usual way, later.
    EXPECT_TRUE(wxPendingDelete.Member(frame));
}

// A desktop close with the update over leaves the window for later deletion;
// until then a tick must not act (it could take the lock and start a thread)
// and B must not start an updater that would report to a deleted window.
TEST_F(launcher_window, once_closed_no_tick_acts_and_b_starts_no_updater)
{
    ASSERT_TRUE(prepare_updater_lock_path());
    updater_done = 1;
    updater_lock_fd = 1000; // the closed descriptor of a finished run
    wxTimer tick_source(window, launcher_mw::TIMER_ID);
    wxTimerEvent tick(tick_source);
    window->GetEventHandler()->ProcessEvent(tick);
    ASSERT_EQ(window->get_elapsed_ms(), 20);

    EXPECT_TRUE(frame->Close(true));
    window->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(window->get_elapsed_ms(), 20);
    window->toggle_beta_mode();
    EXPECT_EQ(get_beta_test_enable(), 1);
    EXPECT_EQ(updater_started, 0);
    EXPECT_EQ(updater_lock_fd, 1000);
    updater_lock_fd = -1;
}

// Two installed builds that cannot be executed: after the first pass the
// window waits before the next, 1 s and doubling up to 60 s. The first pass
// logs every step, each later one a single line; line 3 says the game could
// not be started and where to read why, within the line's 460 pixels.
TEST_F(launcher_window, builds_that_cannot_start_are_tried_again_after_growing_waits)
{
    skiff_write_file(home.file("executables/update_manifest.lst"),
                     "0123456789abcdef0123 14 skiff_2\n0123456789abcdef0123 14 skiff_3\n");
    for (const char *name : { "skiff_2", "skiff_3" })
        skiff_write_file(home.file(std::string("executables/") + name), "not a program\n");
    updater_lock_fd = 1000; // the closed descriptor of a finished run
    updater_done = 1;
    updater_started = 1;
    skiff_log_capture log(3);
    wxTimer tick_source(window, launcher_mw::TIMER_ID);
    wxTimerEvent tick(tick_source);

    const std::string attempt = "Could not start the game (attempt ";
    std::vector<int> pass_ms;
    while (window->get_elapsed_ms() < 190000) {
        window->GetEventHandler()->ProcessEvent(tick);
        std::string text = log.text();
        size_t passes = 0;
        for (size_t at = text.find(attempt); at != std::string::npos; at = text.find(attempt, at + 1))
            passes++;
        if (passes > pass_ms.size())
            pass_ms.push_back(window->get_elapsed_ms());
        ASSERT_LE(passes, pass_ms.size()) << "more than one pass in a tick";
    }

    EXPECT_EQ(pass_ms, (std::vector<int>{ 1020, 2020, 4020, 8020, 16020, 32020, 64020, 124020, 184020 }));
    std::string text = log.text();
    const int waits[] = { 1, 2, 4, 8, 16, 32, 60, 60, 60 };
    size_t from = 0;
    for (int i = 0; i < 9; i++) {
        std::string line = attempt + std::to_string(i + 1) + "); trying again in " + std::to_string(waits[i]) + " s.\n";
        size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << "in:\n" << text;
        from = at + line.size();
    }
    size_t second_pass = text.find(attempt + "1);");
    EXPECT_EQ(text.find("Trying executable '" + home.file("executables/skiff_3") + "'.\n"), text.find("Trying executable"));
    EXPECT_EQ(text.find("Trying executable", second_pass), std::string::npos) << text;
    EXPECT_EQ(text.find("Error in zell_boot_exec()", second_pass), std::string::npos) << text;
    EXPECT_NE(text.find("Error in zell_boot_exec()"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin() + second_pass, text.end(), '\n'), 9);

    const std::string failed = "Could not start the game - skiff_launcher_log.txt says why.";
    EXPECT_EQ(line(2), failed);
    EXPECT_FALSE(window->is_closing());
    for (wxWindow *child : window->GetChildren()) {
        if (child->GetName() == "staticText") {
            EXPECT_LE(child->GetTextExtent(failed).GetWidth(), 460);
        }
    }
    updater_lock_fd = -1;
}

} // namespace
