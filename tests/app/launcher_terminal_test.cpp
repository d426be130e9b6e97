// The launcher binary without any display, as run from a text console or a
// script: what it says on standard output and standard error, its exit
// status, and the debug log it leaves.

#include <gtest/gtest.h>

#include "launcher_driver.h"

namespace {

// The whole standard output expected for a version request.
const char version_line[] = "skiff_launcher 1.096-g64-rc5\n";
// The banner every start writes right after the line that opens the log; the rotation test looks
// for it after the old contents.
const char start_line[] = "--------------------------- LAUNCHER START --------------------------\n";

// The syntax line carries launcher_binary(), so the expected text follows wherever the binary is
// built.
std::string help_text()
{
    return "Syntax:\n" + launcher_binary() +
           " [-h] [-b] [-u] [-v]\n\nOptions are:\n  -h   - this help screen\n"
           "  -b   - switch to beta test mode\n  -u   - switch out of beta test mode\n"
           "  -v   - more verbose debug printing\n\n";
}

// One run from a console: its arguments, exit status, exact standard output and error, and a piece
// the log must contain anywhere.
struct terminal_case {
    const char *label;
    std::vector<std::string> args;
    int status;
    std::string standard_output; // "HELP" for the help text
    std::string standard_error;  // "" for nothing at all
    std::string in_log;          // also "HELP"
};

// Makes gtest show only the label, not the struct's bytes, when naming a failing case.
void PrintTo(const terminal_case &c, std::ostream *out)
{
    *out << c.label;
}

// What a fresh log begins with, as on every start.
std::string first_lines(const launcher_run &run)
{
    // The log is expected in the run's own configuration directory, opened afresh at start.
    return "zell_client_try_open_debug_logfile() opened logfile '" + run.config_file("skiff_launcher_log.txt") +
           "'\n" + start_line;
}

std::string expand(const std::string &text)
{
    // Only the exact marker "HELP" is swapped; standard error is compared as written.
    return text == "HELP" ? help_text() : text;
}

class launcher_terminal : public ::testing::TestWithParam<terminal_case> {
protected:
    // A missing or non-executable build fails every case here, with its path, instead of as a
    // failed start.
    void SetUp() override { ASSERT_EQ(access(launcher_binary().c_str(), X_OK), 0) << launcher_binary(); }
    launcher_run run;
};

TEST_P(launcher_terminal, answers_on_the_terminal_without_a_display)
{
    const terminal_case &c = GetParam();
    ASSERT_TRUE(run.start("", c.args));
    // On a wrong status the run's output and log are printed to show why.
    ASSERT_EQ(run.wait_exit(20), c.status) << run.output() << run.log();
    EXPECT_EQ(run.standard_output(), expand(c.standard_output));
    EXPECT_EQ(run.standard_error(), c.standard_error);
    std::string log = run.log();
    // rfind at position 0 succeeds only when the log begins with these lines.
    EXPECT_EQ(log.rfind(first_lines(run), 0), 0u) << log;
    // Every case, even a refused option, logs the executable's path.
    EXPECT_NE(log.find("Executable name '" + launcher_binary() + "'.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(expand(c.in_log)), std::string::npos) << log;
}

// The same text is expected on standard error and in the log.
const char unknown_x[] = "Sorry, unknown command line option '-x'.  Use '-h' for a list.\n";

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_terminal,
    ::testing::Values(terminal_case{ "help", { "--help" }, 0, "HELP", "", "HELP" },
                      terminal_case{ "short_help_after_verbose", { "-v", "-h" }, 0, "HELP", "",
                                     "Setting verbose printing mode.\nSyntax:\n" },
                      terminal_case{ "version", { "--version" }, 0, version_line, "", "Executable name" },
                      terminal_case{ "version_first_word", { "--VERSION please" }, 0, version_line, "",
                                     "Executable name" },
                      terminal_case{ "unknown_option", { "-x" }, 1, "", unknown_x, unknown_x },
                      terminal_case{ "unknown_before_version", { "-x", "--version" }, 1, "", unknown_x, unknown_x },
                      terminal_case{ "no_display", {}, 1, "",
                                     "skiff_launcher: unable to open a display: DISPLAY is not set.\n",
                                     "Boot failed, unable to open a display: DISPLAY is not set.\n" }),
    [](const ::testing::TestParamInfo<terminal_case> &info) { return std::string(info.param.label); });

TEST(launcher_terminal_display, a_display_that_cannot_be_opened_is_named)
{
    // A display number no X server listens on.
    launcher_run run;
    // Runs the launcher through env with DISPLAY=:4711, so the error must name that display.
    ASSERT_TRUE(run.start("", {}, { "env", "DISPLAY=:4711" }));
    ASSERT_EQ(run.wait_exit(20), 1) << run.output();
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_EQ(run.standard_error(), "skiff_launcher: unable to open the display ':4711' named by DISPLAY.\n");
}

// How big a log to leave before a start, and whether that start should move it to the old log.
struct rotation_case {
    const char *label;
    size_t log_size;
    bool rotated;
};

void PrintTo(const rotation_case &c, std::ostream *out)
{
    *out << c.label;
}

class launcher_log_rotation : public ::testing::TestWithParam<rotation_case> {};

TEST_P(launcher_log_rotation, a_log_past_4_mib_is_kept_as_the_old_one_and_begun_anew)
{
    const rotation_case &c = GetParam();
    launcher_run run;
    // The filler makes the old contents easy to tell apart from anything the launcher writes.
    std::string old_run(c.log_size, 'o');
    // The directory must exist before the files are written; an existing one is fine, so the
    // result is ignored.
    mkdir(run.config_dir().c_str(), 0700);
    skiff_write_file(run.config_file("skiff_launcher_log.txt"), old_run);
    // A marker, so the test can tell whether rotation replaced the old log.
    skiff_write_file(run.config_file("skiff_launcher_log.old.txt"), "an older generation\n");

    ASSERT_TRUE(run.start("", { "--version" }));
    ASSERT_EQ(run.wait_exit(20), 0) << run.output();
    std::string log = run.log();
    std::string old_log = skiff_read_file(run.config_file("skiff_launcher_log.old.txt"));
    if (c.rotated) {
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints the size instead of megabytes of
        // text.
        EXPECT_TRUE(old_log == old_run) << "old log of " << old_log.size() << " bytes";
        EXPECT_EQ(log.rfind(first_lines(run), 0), 0u) << log.substr(0, 200);
    } else {
        EXPECT_EQ(old_log, "an older generation\n");
        // Not rotated: the new run appends, so the log begins with the old bytes verbatim and a
        // start line follows them.
        EXPECT_EQ(log.compare(0, old_run.size(), old_run), 0);
        EXPECT_NE(log.find(start_line, old_run.size()), std::string::npos);
    }
}

// Exactly 4 MiB stays and one byte more rotates, so rotation needs a size strictly above 4 MiB.
INSTANTIATE_TEST_SUITE_P(cases, launcher_log_rotation,
                         ::testing::Values(rotation_case{ "small", 100, false },
                                           rotation_case{ "exactly_4_mib", 4 * 1024 * 1024, false },
                                           rotation_case{ "one_byte_over", 4 * 1024 * 1024 + 1, true }),
                         [](const ::testing::TestParamInfo<rotation_case> &info) {
                             return std::string(info.param.label);
                         });

} // namespace
