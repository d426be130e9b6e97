// The launcher binary on a private X server: where its window lands and what
// it draws, its keys, its command line, and the wait for another launcher's
// lock. Checked from screenshots, the debug log and the exit status.

#include <gtest/gtest.h>

#include "launcher_driver.h"

namespace {

// Centre of a 1280 x 1024 work area.
const int window_x = (1280 - 480) / 2;
const int window_y = (1024 - 300) / 2;

struct band {
    int top, bottom; // window rows, inclusive
};
const band status_line_bands[3] = { { 230, 244 }, { 245, 259 }, { 260, 274 } };

// The pure white pixels of one band of the window: the splash is drawn with
// its alpha applied and never reaches 255, so white comes from the text.
struct white_extent {
    int count = 0;
    int left = 480;
    int right = -1;
};

white_extent white_in(const launcher_screen &screen, band rows, int first_column = 0, int last_column = 479)
{
    white_extent extent;
    for (int y = rows.top; y <= rows.bottom; y++)
        for (int x = first_column; x <= last_column; x++)
            if (screen.is(window_x + x, window_y + y, 255, 255, 255)) {
                extent.count++;
                extent.left = std::min(extent.left, x);
                extent.right = std::max(extent.right, x);
            }
    return extent;
}

// Holds the updater lock of a home, as another launcher updating would.
class other_launcher_lock {
public:
    explicit other_launcher_lock(const launcher_run &run)
    {
        mkdir(run.config_dir().c_str(), 0700);
        mkdir(run.config_file("executables").c_str(), 0700);
        fd = open(run.config_file("executables/lock.tmp").c_str(), O_RDWR | O_CREAT, 0600);
        held = fd >= 0 && lockf(fd, F_TLOCK, 0) == 0;
    }
    ~other_launcher_lock() { release(); }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    bool held = false;

private:
    int fd = -1;
};

// 1 when no other process holds the updater lock (the updater run is over).
bool lock_is_free(const launcher_run &run)
{
    int fd = open(run.config_file("executables/lock.tmp").c_str(), O_RDWR);
    bool free = fd >= 0 && lockf(fd, F_TEST, 0) == 0;
    if (fd >= 0)
        close(fd);
    return free;
}

void write_config(const launcher_run &run, int beta)
{
    mkdir(run.config_dir().c_str(), 0700);
    skiff_write_file(run.config_file("launcher.cfg"),
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<launcher_config>\n"
                     "  <launcher_version>1.096-g64-rc5</launcher_version>\n"
                     "  <beta_test_enable>" +
                         std::to_string(beta) + "</beta_test_enable>\n</launcher_config>\n\n");
}

bool config_says_beta(const launcher_run &run, int beta)
{
    std::string element = "<beta_test_enable>" + std::to_string(beta) + "</beta_test_enable>";
    return skiff_read_file(run.config_file("launcher.cfg")).find(element) != std::string::npos;
}

// Texts that must appear in the log in this order.
::testing::AssertionResult log_in_order(const std::string &log, const std::vector<std::string> &texts)
{
    size_t from = 0;
    for (const std::string &text : texts) {
        size_t at = log.find(text, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "missing in order: '" << text << "'\nlog:\n" << log;
        from = at + text.size();
    }
    return ::testing::AssertionSuccess();
}

class launcher_gui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no private Xvfb";
        ASSERT_EQ(access(launcher_binary().c_str(), X_OK), 0) << launcher_binary();
    }

    // Starts the launcher while another holds the lock (so it neither updates
    // nor boots) and waits for its window.
    void start_with_window(const other_launcher_lock &lock, const std::vector<std::string> &args)
    {
        ASSERT_TRUE(lock.held);
        ASSERT_TRUE(run.start(x.display, args));
        window = run.find_window(x.display, 10);
        ASSERT_FALSE(window.empty()) << run.output();
    }

    void press(const std::string &key)
    {
        launcher_shell(x.display, "xdotool windowfocus --sync " + window + " key " + key);
    }

    launcher_screen screen_when(const std::function<bool(const launcher_screen &)> &condition)
    {
        launcher_screen screen;
        launcher_poll(10, [&] {
            screen = launcher_screenshot(x.display);
            return screen.ok() && condition(screen);
        });
        return screen;
    }

    launcher_x_server x;
    launcher_run run;
    std::string window;
};

const char four_lines[] = "\nSorry, it looks like there's another version of the launcher downloading\n"
                          "updates right now.  Please try again when it's finished.\n\n";
const char exit_line[] = "--------------------------- LAUNCHER EXIT --------------------------\n";

TEST_F(launcher_gui, window_centred_with_splash_status_lines_and_bar)
{
    other_launcher_lock lock(run);
    ASSERT_NO_FATAL_FAILURE(start_with_window(lock, { "-b" }));
    // The options view writes all three lines in white (line 1 is the
    // configuration directory in beta mode).
    press("Escape");
    launcher_screen screen = screen_when([](const launcher_screen &s) {
        return white_in(s, status_line_bands[0]).count > 0 && white_in(s, status_line_bands[1]).count > 0 &&
               white_in(s, status_line_bands[2]).count > 0;
    });
    ASSERT_TRUE(screen.ok());
    for (band line : status_line_bands) {
        white_extent text = white_in(screen, line);
        EXPECT_GT(text.count, 0) << "line at row " << line.top;
        EXPECT_GE(text.left, 10);
        EXPECT_LT(text.right, 470);
    }
    EXPECT_EQ(white_in(screen, { 0, 229 }).count, 0);
    EXPECT_EQ(white_in(screen, { 275, 299 }).count, 0);

    // Outside the window the black root shows on all four sides.
    for (int y = window_y; y < window_y + 300; y += 7) {
        EXPECT_TRUE(screen.is(window_x - 1, y, 0, 0, 0)) << y;
        EXPECT_TRUE(screen.is(window_x + 480, y, 0, 0, 0)) << y;
    }
    for (int x = window_x; x < window_x + 480; x += 7) {
        EXPECT_TRUE(screen.is(x, window_y - 1, 0, 0, 0)) << x;
        EXPECT_TRUE(screen.is(x, window_y + 300, 0, 0, 0)) << x;
    }

    // Above the text the window shows the splash, each channel scaled by its
    // alpha (opaque: c * 255 / 256).
    launcher_screen splash = launcher_read_png(launcher_build_dir() + "/tools/skiff_splash.png", 480, 300);
    ASSERT_TRUE(splash.ok());
    int compared = 0, differing = 0;
    for (int y = 0; y < 225; y += 3)
        for (int x = 0; x < 480; x += 3) {
            compared++;
            if (!screen.is(window_x + x, window_y + y, splash.red(x, y) * 255 / 256, splash.green(x, y) * 255 / 256,
                           splash.blue(x, y) * 255 / 256))
                differing++;
        }
    EXPECT_EQ(differing, 0) << "of " << compared;

    // The bar: 460 x 10 at (10, 280), empty before any download.
    int bar_pixels = 0;
    for (int y = 280; y < 290; y++)
        for (int x = 10; x < 470; x++)
            bar_pixels += screen.is(window_x + x, window_y + y, 32, 32, 32);
    EXPECT_EQ(bar_pixels, 460 * 10);
    int around_bar = 0;
    for (int x = 10; x < 470; x++)
        around_bar += screen.is(window_x + x, window_y + 279, 32, 32, 32) +
                      screen.is(window_x + x, window_y + 290, 32, 32, 32);
    EXPECT_LT(around_bar, 460);
}

TEST_F(launcher_gui, lock_held_by_another_launcher_gives_up_after_three_seconds)
{
    other_launcher_lock lock(run);
    ASSERT_NO_FATAL_FAILURE(start_with_window(lock, {}));
    // No status update has run: the lines hold the title in the default colour.
    launcher_screen screen = launcher_screenshot(x.display);
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(white_in(screen, { 230, 274 }).count, 0);

    ASSERT_EQ(run.wait_exit(20), 0);
    EXPECT_GE(run.run_seconds(), 3.0);
    std::string log = run.log();
    EXPECT_TRUE(log_in_order(log, { "OnInit(), unable to get updater file lock.\n", four_lines, exit_line }));
    EXPECT_EQ(log.find("late start of updater thread"), std::string::npos);
}

// A file named "executables" where the directory goes: the lock file can
// neither be made nor opened, and the launcher says so, not that another
// launcher is downloading.
TEST_F(launcher_gui, lock_file_that_cannot_be_opened_gives_up_with_its_own_message)
{
    ASSERT_EQ(mkdir(run.config_dir().c_str(), 0700), 0);
    skiff_write_file(run.config_file("executables"), "in the way");
    ASSERT_TRUE(run.start(x.display, {}));

    ASSERT_EQ(run.wait_exit(20), 0) << run.output();
    std::string log = run.log();
    EXPECT_TRUE(log_in_order(log, { "OnInit(), unable to get updater file lock.\n",
                                    "\nSorry, the launcher cannot open its lock file '" +
                                        run.config_file("executables/lock.tmp") + "': Not a directory.\n"
                                        "Please check that its directory can be created and written to.\n\n",
                                    exit_line }));
    EXPECT_EQ(log.find("another version of the launcher"), std::string::npos) << log;
}

TEST_F(launcher_gui, escape_shows_options_b_toggles_beta_q_quits)
{
    other_launcher_lock lock(run);
    ASSERT_NO_FATAL_FAILURE(start_with_window(lock, {}));
    press("Escape");
    // Options view with beta off: line 1 empty, the version on line 2 and the
    // way back on line 3, both in white.
    launcher_screen options = screen_when([](const launcher_screen &s) {
        return white_in(s, status_line_bands[1]).count > 0 && white_in(s, status_line_bands[2]).count > 0;
    });
    EXPECT_EQ(white_in(options, status_line_bands[0]).count, 0);
    white_extent version_line = white_in(options, status_line_bands[1]);
    ASSERT_GT(version_line.count, 0);

    // The lock comes free: the timer starts the updater, and in the options
    // view nothing is booted afterwards.
    lock.release();
    ASSERT_TRUE(launcher_poll(10, [&] { return run.log_has("OnTimer(), late start of updater thread.\n"); }));
    ASSERT_TRUE(launcher_poll(30, [&] { return lock_is_free(run); })) << "the updater run did not end";

    press("b");
    EXPECT_TRUE(launcher_poll(10, [&] { return config_says_beta(run, 1); }));
    // Line 1 now names the configuration directory; line 2 grows
    // " - beta test mode enabled".
    launcher_screen beta = screen_when([&](const launcher_screen &s) {
        return white_in(s, status_line_bands[0]).count > 0 &&
               white_in(s, status_line_bands[1]).right > version_line.right;
    });
    EXPECT_GT(white_in(beta, status_line_bands[0]).count, 0);
    EXPECT_GT(white_in(beta, status_line_bands[1]).right, version_line.right + 50);

    press("b");
    EXPECT_TRUE(launcher_poll(10, [&] { return config_says_beta(run, 0); }));
    launcher_screen back = screen_when([](const launcher_screen &s) {
        return white_in(s, status_line_bands[0]).count == 0;
    });
    EXPECT_EQ(white_in(back, status_line_bands[1]).right, version_line.right);

    // Well past the earliest boot (1000 ms of ticks) with the update over,
    // yet the options view holds the boot back.
    launcher_poll(10, [&] { return run.seconds_running() > 2.5; });
    EXPECT_LT(run.wait_exit(0), 0) << "the launcher ended in the options view";

    press("q");
    EXPECT_EQ(run.wait_exit(10), 0);
    EXPECT_FALSE(run.log_has("LAUNCHER EXIT"));
    EXPECT_FALSE(run.log_has("no executables found"));
}

struct command_line_case {
    const char *label;
    std::vector<std::string> args;
    int beta_before;
    int status;
    int beta_after;
    std::vector<std::string> log_lines;
};

void PrintTo(const command_line_case &c, std::ostream *out)
{
    *out << c.label;
}

std::string help_text()
{
    return "Syntax:\n" + launcher_binary() +
           " [-h] [-b] [-u] [-v]\n\nOptions are:\n  -h   - this help screen\n"
           "  -b   - switch to beta test mode\n  -u   - switch out of beta test mode\n"
           "  -v   - more verbose debug printing\n\n";
}

class launcher_command_line : public launcher_gui, public ::testing::WithParamInterface<command_line_case> {};

TEST_P(launcher_command_line, acts_on_options_in_order_and_ends_with_its_status)
{
    const command_line_case &c = GetParam();
    write_config(run, c.beta_before);
    ASSERT_TRUE(run.start(x.display, c.args));
    ASSERT_EQ(run.wait_exit(20), c.status) << run.output() << run.log();
    EXPECT_TRUE(config_says_beta(run, c.beta_after));
    std::vector<std::string> expected = c.log_lines;
    for (std::string &line : expected)
        if (line == "HELP")
            line = help_text();
    EXPECT_TRUE(log_in_order(run.log(), expected));
    // The process ended during start-up: no window, no exit line.
    EXPECT_FALSE(run.log_has("got screen/display size"));
    EXPECT_FALSE(run.log_has("LAUNCHER EXIT"));
}

const char unknown_x[] = "Sorry, unknown command line option '-x'.  Use '-h' for a list.\n";

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_command_line,
    ::testing::Values(
        command_line_case{ "help", { "-h" }, 0, 0, 0, { "Executable name '", "HELP" } },
        command_line_case{ "help_upper_case", { "--HELP" }, 0, 0, 0, { "HELP" } },
        command_line_case{ "beta_then_unknown", { "-b", "-x" }, 0, 1, 1,
                           { "Forcing beta test mode.\n", "Saving system config", unknown_x } },
        command_line_case{ "unbeta_then_help", { "-u", "-h" }, 1, 0, 0,
                           { "Forcing non-beta test mode.\n", "Saving system config", "HELP" } },
        command_line_case{ "verbose_upper_case", { "--VERBOSE", "-x" }, 0, 1, 0,
                           { "Setting verbose printing mode.\n", unknown_x } },
        command_line_case{ "first_word_counts", { "--Beta and more words", "--bogus" }, 0, 1, 1,
                           { "Forcing beta test mode.\n",
                             "Sorry, unknown command line option '--bogus'.  Use '-h' for a list.\n" } }),
    [](const ::testing::TestParamInfo<command_line_case> &info) { return std::string(info.param.label); });

TEST_F(launcher_gui, no_configuration_directory_possible_ends_with_status_1)
{
    // In a private mount namespace a fresh /tmp holds a file where each of
    // the four candidate directories would go (the home is the working
    // directory). The binary is opened before /tmp is covered, as it may live
    // there; the X server stays reachable through its abstract socket.
    std::string home = run.home.path();
    std::string block = "exec 3<\"$0\" && mount -t tmpfs none /tmp && mkdir -p '" + home + "' && cd '" + home +
                        "' && touch .Quillmere Quillmere /tmp/Quillmere && exec -a \"$0\" /proc/self/fd/3 \"$@\"";
    ASSERT_TRUE(run.start(x.display, {}, { "unshare", "-m", "bash", "-c", block }));
    ASSERT_EQ(run.wait_exit(20), 1);
    EXPECT_NE(run.standard_output().find("Boot failed, unable to get at system config directory.\n"), std::string::npos)
        << run.output();
}

} // namespace
