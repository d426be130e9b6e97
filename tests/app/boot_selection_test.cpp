#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot_selection.h"
#include "launcher_config_file.h"
#include "launcher_log.h"
#include "launcher_test_home.h"
#include "skiff_log_capture.h"

namespace {

enum outcome { STARTED, RETURNED, CLOSED };

// Exit statuses of the forked launcher when boot_newest_executable() returns.
enum { STATUS_RETURNED = 3, STATUS_CLOSED = 4 };

// One boot scenario: what is installed before the pass and what the pass must leave behind and
// log.
struct boot_case {
    const char *label;
    std::vector<std::string> manifest; // names in manifest order
    std::vector<std::string> working;  // installed stand-ins that record their start
    std::vector<std::string> broken;   // installed files that cannot be executed
    // Copied into beta_test_enable in the child before the pass.
    int beta;
    const char *last_boot;             // crash-detect file before, or none
    std::vector<std::string> tried;    // start attempts in order; the last ran when STARTED
    // How the child ended, mapped to an exit status by the parameterised test.
    outcome result;
    const char *last_boot_after;       // crash-detect file afterwards
    std::vector<std::string> messages; // log texts, {exe} for the executables directory
};

const boot_case boot_cases[] = {
    {"newest by byte order", {"skiff_2", "skiff_10", "skiff_3", "skiff_9"}, {"skiff_2", "skiff_10", "skiff_3"}, {},
     0, nullptr, {"skiff_3"}, STARTED, "skiff_3\n", {}},
    {"every start fails, tried 3 2 10", {"skiff_2", "skiff_10", "skiff_3"}, {}, {"skiff_2", "skiff_10", "skiff_3"},
     0, nullptr, {"skiff_3", "skiff_2", "skiff_10"}, RETURNED, "skiff_10\n",
     {"Boot exec for filename '{exe}/skiff_10' failed.\nTrying next in line.\n",
      "Sorry, no valid executables found - cannot start game.\n"
      "If this message continues to occur, please notify the game admin.\n"}},
    {"beta names passed over", {"skiff_1", "skiff_9_alphabetagamma", "skiff_9_Beta"},
     {"skiff_1", "skiff_9_alphabetagamma", "skiff_9_Beta"}, {}, 0, nullptr, {"skiff_9_Beta"}, STARTED,
     "skiff_9_Beta\n", {}},
    {"beta names in beta mode", {"skiff_1", "skiff_9_alphabetagamma", "skiff_9_Beta"},
     {"skiff_1", "skiff_9_alphabetagamma", "skiff_9_Beta"}, {}, 1, nullptr, {"skiff_9_alphabetagamma"}, STARTED,
     "skiff_9_alphabetagamma\n", {}},
    {"crashed newest falls back", {"skiff_2", "skiff_3"}, {"skiff_2", "skiff_3"}, {}, 0, "skiff_3\n", {"skiff_2"},
     STARTED, "skiff_2\n",
     {"Previous boot of image 'skiff_3' failed.\nSkipping, will try older images.\n"}},
    {"single image retried", {"skiff_3"}, {"skiff_3"}, {}, 0, "skiff_3\n", {"skiff_3"}, STARTED, "skiff_3\n",
     {"Previous boot of image 'skiff_3' failed.\nNo other images, retrying.\n"}},
    {"crash-detect line ends in CR", {"skiff_2", "skiff_3"}, {"skiff_2", "skiff_3"}, {}, 0, "skiff_3\r\n",
     {"skiff_2"}, STARTED, "skiff_2\n", {"Skipping, will try older images.\n"}},
    {"empty manifest", {}, {}, {}, 0, "skiff_3\n", {}, CLOSED, "skiff_3\n",
     {"\nSorry, no executables found - cannot start game.\n"
      "This launcher will attempt to download one if you restart it.\n"
      "If this message continues to occur, please notify the game admin.\n\n"}},
    {"nothing listed is installed", {"skiff_2"}, {}, {}, 0, nullptr, {}, CLOSED, nullptr,
     {"Sorry, no executables found - cannot start game.\n"}},
    {"name leaving the directory", {"skiff_1", "zz/../../escape"}, {"skiff_1", "../escape"}, {}, 0, nullptr,
     {"skiff_1"}, STARTED, "skiff_1\n",
     {"load_executable_list() - skipping 'zz/../../escape', it names a file outside the executables directory.\n"}},
    {"launcher's own file recorded as a build", {"a_1", "lock.tmp"}, {"a_1", "lock.tmp"}, {}, 0, nullptr, {"a_1"},
     STARTED, "a_1\n", {"load_executable_list() - skipping 'lock.tmp', it names one of the launcher's own files.\n"}},
};

// gtest prints a parameter with this function, so failures show the case label instead of raw
// bytes.
void PrintTo(const boot_case &c, std::ostream *out)
{
    *out << c.label;
}

// Replaces every occurrence; 5 is the length of "{exe}".
std::string with_directory(std::string text, const std::string &directory)
{
    for (std::string::size_type at; (at = text.find("{exe}")) != std::string::npos;)
        text.replace(at, 5, directory);
    return text;
}

// The names of the "Trying executable" lines, in order.
std::vector<std::string> start_attempts(const std::string &log, const std::string &directory)
{
    std::vector<std::string> names;
    const std::string marker = "Trying executable '" + directory + "/";
    // Searching again from at + 1 finds the next line. Each name runs from the end of the marker
    // to the following "'.\n".
    for (std::string::size_type at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        std::string::size_type from = at + marker.size();
        names.push_back(log.substr(from, log.find("'.\n", from) - from));
    }
    return names;
}

// Changed only in the forked child, where the close callback is installed, so the parent's copy
// stays 0.
int close_requests = 0;

// user_data is the counter passed to boot_set_close_callback.
void note_close_request(void *user_data)
{
    *static_cast<int *>(user_data) += 1;
}

std::string executables(const launcher_test_home &home)
{
    return home.file("executables");
}

std::string record(const launcher_test_home &home)
{
    return home.home.path() + "/record.txt";
}

// Each stand-in writes the path it was started as, its argument count, its
// arguments and its working directory.
void install_working(const launcher_test_home &home, const std::string &name)
{
    std::string path = executables(home) + "/" + name;
    // The record holds $0, the argument count, each argument on its own line, and the physical
    // working directory from pwd -P. A started image can thus be checked for path, arguments and
    // directory in one comparison.
    skiff_write_file(path, "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; pwd -P; } > '" + record(home) + "'\n");
}

void install(const launcher_test_home &home, const boot_case &c)
{
    // Each entry line carries a fixed first field and a size of 64 before the name; only the names
    // and their order differ between cases.
    std::string manifest = "# This is an automatically generated file - do not modify\n\n";
    for (const std::string &name : c.manifest)
        manifest += "0123456789abcdef0123         64 " + name + "\n";
    skiff_write_file(home.file("executables/update_manifest.lst"), manifest);
    for (const std::string &name : c.working)
        install_working(home, name);
    for (const std::string &name : c.broken)
        skiff_write_file(executables(home) + "/" + name, "not a program\n");
    // Gives a name such as zz/../../escape a real directory to pass through, so the path resolves
    // to a file outside the executables directory.
    mkdir((executables(home) + "/zz").c_str(), 0700);
    // Without a last boot name the crash-detect file is absent, which some cases expect to stay
    // so.
    if (c.last_boot != nullptr)
        skiff_write_file(home.file("bootname.txt"), c.last_boot);
}

// Logged at level 0 after a returning pass, so it is the last line of a quiet pass's log.
const char after_the_pass[] = "After the pass.\n";

// Runs the boot selection in a child, as the launcher's process would, from
// the home directory as working directory. A pass that returns is followed
// by one line at the lowest level, which shows the level is back.
int boot_in_child(const launcher_test_home &home, int beta, int quiet = 0)
{
    pid_t child = fork();
    if (child == 0) {
        beta_test_enable = beta;
        boot_set_close_callback(note_close_request, &close_requests);
        // Status 99 does not collide with 0, 3 or 4, so a failed chdir cannot pass for any
        // outcome.
        if (chdir(home.home.path().c_str()) != 0)
            _exit(99);
        boot_newest_executable(quiet);
        launcher_log(0, "%s", after_the_pass);
        // Exactly one close request counts as CLOSED; _exit skips the exit handlers and
        // destructors copied from the test process.
        _exit(close_requests == 1 ? STATUS_CLOSED : STATUS_RETURNED);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child killed by a signal, and it matches no
    // expected status.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class BootSelection : public ::testing::TestWithParam<boot_case> {
protected:
    void SetUp() override { ASSERT_TRUE(home.set_up); }

    launcher_test_home home;
    // Level 3 is the highest level used here, so every line the pass can log is captured.
    skiff_log_capture log{3};
};

TEST_P(BootSelection, StartsTheNewestImageThatHasNotFailed)
{
    const boot_case &c = GetParam();
    install(home, c);

    int status = boot_in_child(home, c.beta);

    const int expected_status[] = {0, STATUS_RETURNED, STATUS_CLOSED};
    EXPECT_EQ(expected_status[c.result], status);
    std::string text = log.text();
    // The attempts are read from the log, so a start that failed shows up even though nothing ran.
    EXPECT_EQ(c.tried, start_attempts(text, executables(home))) << text;
    if (c.result == STARTED) {
        // Expects the absolute path of the last attempt, two arguments (-l and the version), and
        // the home directory the child changed into.
        EXPECT_EQ(executables(home) + "/" + c.tried.back() + "\n2\n-l\n1.096-g64-rc5\n" + home.home.path() + "\n",
                  skiff_read_file(record(home)));
    } else {
        EXPECT_NE(0, access(record(home).c_str(), F_OK));
    }
    if (c.last_boot_after != nullptr) {
        EXPECT_EQ(c.last_boot_after, skiff_read_file(home.file("bootname.txt")));
    } else {
        EXPECT_NE(0, access(home.file("bootname.txt").c_str(), F_OK));
    }
    // The crash-detect file is replaced through a temporary beside it, which must never be left
    // behind.
    EXPECT_NE(0, access(home.file("bootname.txt.tmp").c_str(), F_OK));
    for (const std::string &message : c.messages)
        EXPECT_NE(std::string::npos, text.find(with_directory(message, executables(home)))) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, BootSelection, ::testing::ValuesIn(boot_cases), launcher_test_label_name());

// Each line of a pass in which every start fails, with the debug level it
// needs to be above; {exe} is the executables directory, {config} the
// configuration directory.
struct boot_line {
    const char *text;
    int above;
};

// In this failing pass, the log level must be above the second field for a line to appear.
// Example: the "Trying executable" line, above 2, appears only at level 3, while lines above 0
// appear at levels 1 to 3.
const boot_line failing_pass_lines[] = {
    {"Loaded 2 entries from current manifest file '{exe}/update_manifest.lst'.\n", 2},
    {"Got executable filename 'skiff_3'.\nGot executable filename 'skiff_2'.\n", 1},
    {"Previous boot of image 'skiff_3' failed.\nSkipping, will try older images.\n", 0},
    {"write_crash_detect_file(), unable to open file '{config}/bootname.txt' for writing.\n", 0},
    {"Trying executable '{exe}/skiff_2'.\n", 2},
    {"Boot exec for filename '{exe}/skiff_2' failed.\nTrying next in line.\n", 0},
    {"Sorry, no valid executables found - cannot start game.\n"
     "If this message continues to occur, please notify the game admin.\n", 0},
};

TEST(BootSelectionLevels, EachLineAtItsOwnLevel)
{
    // Both images are broken and skiff_3 is recorded as the last boot, so skiff_3 is skipped and
    // only skiff_2 is tried, and it fails.
    const boot_case failing = {"", {"skiff_2", "skiff_3"}, {}, {"skiff_2", "skiff_3"}, 0, "skiff_3\n", {}, RETURNED,
                               nullptr, {}};
    for (int level = 0; level <= 3; level++) {
        SCOPED_TRACE(level);
        launcher_test_home home;
        ASSERT_TRUE(home.set_up);
        install(home, failing);
        // A directory where the temporary crash-detect file would go makes that write fail, which
        // produces the "unable to open" line.
        ASSERT_EQ(0, mkdir(home.file("bootname.txt.tmp").c_str(), 0700));
        skiff_log_capture log(level);

        EXPECT_EQ(STATUS_RETURNED, boot_in_child(home, 0));

        std::string text = log.text();
        for (const boot_line &line : failing_pass_lines) {
            std::string wanted = with_directory(line.text, executables(home));
            std::string::size_type at = wanted.find("{config}");
            if (at != std::string::npos)
                wanted.replace(at, 8, home.config);
            // 8 is the length of "{config}". Each line must be present exactly when the level is
            // above its threshold, and absent otherwise.
            EXPECT_EQ(level > line.above, text.find(wanted) != std::string::npos) << wanted << "in:\n" << text;
        }
    }
}

// A quiet pass repeats one that failed and logged every step: it still
// tries the images (the crash-detect file moves on) but logs none of it,
// except that nothing is installed any more.
struct quiet_case {
    const char *label;
    boot_case installed;
    int status;
    const char *last_boot_after;
    std::string log;
};

TEST(BootSelectionQuiet, LogsOnlyThatNothingIsInstalled)
{
    // Each log is compared in full, so any extra line from a quiet pass fails the test.
    const quiet_case cases[] = {
        {"every start fails again",
         {"", {"skiff_2", "skiff_3"}, {}, {"skiff_2", "skiff_3"}, 0, "skiff_3\n", {}, RETURNED, nullptr, {}},
         STATUS_RETURNED, "skiff_2\n", after_the_pass},
        {"the builds are gone", {"", {"skiff_2"}, {}, {}, 0, "skiff_2\n", {}, CLOSED, nullptr, {}}, STATUS_CLOSED,
         "skiff_2\n",
         "\nSorry, no executables found - cannot start game.\n"
         "This launcher will attempt to download one if you restart it.\n"
         "If this message continues to occur, please notify the game admin.\n\n"
         "Loaded 0 entries from current manifest file '{exe}/update_manifest.lst'.\n"
         "Sorry, no valid executables found - cannot start game.\n"
         "If this message continues to occur, please notify the game admin.\n" +
             std::string(after_the_pass)},
    };
    for (const quiet_case &c : cases) {
        SCOPED_TRACE(c.label);
        launcher_test_home home;
        ASSERT_TRUE(home.set_up);
        // Only the installed part of the boot_case is used; its expectations are replaced by this
        // test's own fields.
        install(home, c.installed);
        skiff_log_capture log(3);

        EXPECT_EQ(c.status, boot_in_child(home, 0, 1));

        EXPECT_EQ(with_directory(c.log, executables(home)), log.text());
        // In the first case the crash-detect file moves from skiff_3 to skiff_2 even though
        // nothing about it was logged.
        EXPECT_EQ(c.last_boot_after, skiff_read_file(home.file("bootname.txt")));
    }
}

class CrashDetectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.set_up);
        // An old name is written first, so each test can see whether it was replaced.
        skiff_write_file(path, "skiff_old\n");
    }

    launcher_test_home home;
    skiff_log_capture log{3};
    std::string path = home.file("bootname.txt");
};

TEST_F(CrashDetectFile, ReplacedByTheNewName)
{
    write_crash_detect_file("skiff_new");

    EXPECT_EQ("skiff_new\n", skiff_read_file(path));
    EXPECT_NE(0, access((path + ".tmp").c_str(), F_OK));
}

// A write cut short must not leave part of a name behind.
TEST_F(CrashDetectFile, FailedWriteKeepsTheOldName)
{
    // A temporary linked to /dev/full can be opened, but every write to it fails because the
    // device is full.
    ASSERT_EQ(0, symlink("/dev/full", (path + ".tmp").c_str()));

    write_crash_detect_file("skiff_new");

    EXPECT_EQ("skiff_old\n", skiff_read_file(path));
    EXPECT_TRUE(log.contains("write_crash_detect_file(), unable to open file '" + path + "' for writing.\n"))
        << log.text();
    struct stat status;
    // lstat examines the link itself, so a temporary symlink left behind would still be found.
    EXPECT_NE(0, lstat((path + ".tmp").c_str(), &status));
}

TEST_F(CrashDetectFile, NullNameIsRefused)
{
    write_crash_detect_file(nullptr);

    EXPECT_EQ("skiff_old\n", skiff_read_file(path));
    EXPECT_TRUE(log.contains("Error in write_crash_detect_file(), NULL name.")) << log.text();
}

// When the crash-detect file cannot be written the start goes ahead.
TEST_F(CrashDetectFile, UnwritableFileDoesNotStopTheStart)
{
    // A directory in place of the temporary makes opening it fail.
    ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));
    std::string exe = home.file("executables/skiff_1");
    std::string record = home.home.path() + "/record.txt";
    // This manifest has no header comment and a single space before the size, and it still yields
    // skiff_1.
    skiff_write_file(home.file("executables/update_manifest.lst"), "0123456789abcdef0123 64 skiff_1\n");
    skiff_write_file(exe, "#!/bin/sh\necho started > '" + record + "'\n");

    pid_t child = fork();
    if (child == 0) {
        boot_newest_executable(0);
        _exit(STATUS_RETURNED);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("started\n", skiff_read_file(record));
    EXPECT_EQ("skiff_old\n", skiff_read_file(path));
    EXPECT_TRUE(log.contains("write_crash_detect_file(), unable to open file '" + path + "' for writing.\n"))
        << log.text();
}

} // namespace
