/*
 * Tests loading and saving the launcher's configuration file in a temporary home. Parameterised
 * cases write a file, load it, then optionally save or turn beta mode on. They check the beta
 * value, the file's exact bytes, that no temporary file remains, and one log line. Further tests
 * check the debug level of each load and save line, that failed saves keep the old file, and that
 * loading and saving without a configuration directory only report it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "launcher_config_file.h"
#include "launcher_test_home.h"
#include "skiff_log_capture.h"

namespace {

const char header[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The file exactly as the running launcher writes it.
std::string written_file(int beta)
{
    return std::string(header) + "<launcher_config>\n" + "  <launcher_version>1.096-g64-rc5</launcher_version>\n" +
           "  <beta_test_enable>" + std::to_string(beta) + "</beta_test_enable>\n" + "</launcher_config>\n\n";
}

// A file in a layout the launcher never writes, so a rewrite shows.
std::string compact_file(const std::string &version, const std::string &beta_content)
{
    return std::string(header) + "<launcher_config><launcher_version>" + version +
           "</launcher_version><beta_test_enable>" + beta_content + "</beta_test_enable></launcher_config>\n";
}

// What the test does after loading: nothing, an explicit save, or set_beta_test_enable(1).
enum after_load { NOTHING, SAVE, SET_BETA_ON };

struct config_case {
    const char *label;
    bool file_present;
    std::string content;
    after_load then;
    int beta;
    std::string expected_file; // empty: the file keeps its content
    const char *message;       // a line the log must hold, {path} for the file's path
};

// In "older version" only the version differs, and the file is rewritten with beta still 1. In
// "header and root on one line", sizeof header - 2 drops the terminator and the newline, so the
// root follows the header on its line; the load then reports launcher_version as unknown, beta
// stays 0 and the file is rewritten. The substr(sizeof header - 1) calls strip the header from
// compact_file so that another prefix can go before it.
const config_case config_cases[] = {
    {"no file", false, "", NOTHING, 0, written_file(0),
     "Unable to load system config - cannot open config file '{path}'.\n"},
    {"same version, beta on", true, compact_file("1.096-g64-rc5", "1"), NOTHING, 1, "",
     "load_system_config_file() - using core config file name '{path}'.\n"},
    {"older version", true, compact_file("1.095", "1"), NOTHING, 1, written_file(1),
     "Saving system config to file '{path}'.\n"},
    {"value 5 is kept", true, compact_file("1.096-g64-rc5", "5"), NOTHING, 5, "", nullptr},
    {"value 5 is written again", true, compact_file("1.096-g64-rc5", "5"), SAVE, 5, written_file(5), nullptr},
    {"not a number", true, compact_file("1.096-g64-rc5", "yes"), NOTHING, 0, "", "got non-number'yes'"},
    {"later element wins", true,
     std::string(header) + "<launcher_config><beta_test_enable>1</beta_test_enable>" +
         "<launcher_version>1.095</launcher_version><beta_test_enable>0</beta_test_enable>" +
         "<launcher_version>1.096-g64-rc5</launcher_version></launcher_config>\n",
     NOTHING, 0, "", nullptr},
    {"element names in any case", true,
     std::string(header) + "<Launcher_Config>\n<LAUNCHER_VERSION>1.096-g64-rc5</LAUNCHER_VERSION>\n" +
         "<Beta_Test_Enable>1</Beta_Test_Enable>\n<other_setting><x>2</x></other_setting>\n</Launcher_Config>\n",
     NOTHING, 1, "", nullptr},
    {"extra top-level element", true,
     std::string(header) + "<window><x>1</x></window>\n" +
         compact_file("1.096-g64-rc5", "1").substr(sizeof header - 1),
     NOTHING, 1, "", "load_system_config_file() got unknown tag 'window'\n"},
    {"header and root on one line", true,
     std::string(header, sizeof header - 2) + "<launcher_config>\n" +
         "  <launcher_version>1.096-g64-rc5</launcher_version>\n  <beta_test_enable>1</beta_test_enable>\n" +
         "</launcher_config>\n",
     NOTHING, 0, written_file(0), "load_system_config_file() got unknown tag 'launcher_version'\n"},
    {"bad header", true, "<?xml version=\"1.0\"?>\n" + compact_file("1.096-g64-rc5", "1").substr(sizeof header - 1),
     NOTHING, 0, written_file(0), "Warning in load_system_config_file() - bad XML header, bailing.\n"},
    {"empty file", true, "", NOTHING, 0, written_file(0),
     "Warning in load_system_config_file() - bad XML header, bailing.\n"},
    {"-b when already on", true, compact_file("1.096-g64-rc5", "1"), SET_BETA_ON, 1, "", nullptr},
    {"-b when off", true, compact_file("1.096-g64-rc5", "0"), SET_BETA_ON, 1, written_file(1), nullptr},
};

void PrintTo(const config_case &c, std::ostream *out)
{
    *out << c.label;
}

// Only the first {path} is replaced, which is all any message here holds.
std::string with_path(std::string text, const std::string &path)
{
    std::string::size_type at = text.find("{path}");
    if (at != std::string::npos)
        text.replace(at, 6, path);
    return text;
}

class LauncherConfigFile : public ::testing::TestWithParam<config_case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.set_up);
        // beta_test_enable is a global that earlier tests change, so each case starts from 0.
        beta_test_enable = 0;
    }

    launcher_test_home home;
    skiff_log_capture log{3};
};

TEST_P(LauncherConfigFile, LoadsAndRewritesOnlyWhenNeeded)
{
    const config_case &c = GetParam();
    std::string path = home.file("launcher.cfg");
    if (c.file_present)
        skiff_write_file(path, c.content);

    load_system_config_file();
    if (c.then == SAVE)
        save_system_config_file();
    if (c.then == SET_BETA_ON)
        set_beta_test_enable(1);

    EXPECT_EQ(c.beta, get_beta_test_enable());
    // An empty expected_file means the load must not have rewritten the file.
    EXPECT_EQ(c.expected_file.empty() ? c.content : c.expected_file, skiff_read_file(path));
    EXPECT_NE(0, access((path + ".tmp").c_str(), F_OK));
    if (c.message != nullptr) {
        EXPECT_TRUE(log.contains(with_path(c.message, path))) << log.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherConfigFile, ::testing::ValuesIn(config_cases), launcher_test_label_name());

// How the temporary beside the configuration file is prepared: left free, made a directory so
// opening it fails, or linked to /dev/full so writing to it fails.
enum temporary_file { TEMPORARY_FREE, TEMPORARY_DIRECTORY, TEMPORARY_FULL };

// One line of the log, written only when the debug level is above `above`.
struct config_line {
    const char *content; // the file before, or none
    temporary_file temporary;
    const char *text; // {path} for the file's path
    int above;
};

// Same content as the "extra top-level element" case.
const std::string extra_element = std::string(header) + "<window><x>1</x></window>\n" +
                                  compact_file("1.096-g64-rc5", "1").substr(sizeof header - 1);
const std::string bad_header = "<?xml version=\"1.0\"?>\n<launcher_config></launcher_config>\n";

// Entries without content start with no file, so the load fails and then saves a new one. This
// yields the open-failure line, the "Saving" line, or, with a blocked temporary, the matching save
// error.
const config_line config_lines[] = {
    {nullptr, TEMPORARY_FREE, "load_system_config_file() - using core config file name '{path}'.\n", 2},
    {nullptr, TEMPORARY_FREE, "Unable to load system config - cannot open config file '{path}'.\n", 0},
    {nullptr, TEMPORARY_FREE, "Saving system config to file '{path}'.\n", 2},
    {extra_element.c_str(), TEMPORARY_FREE, "load_system_config_file() got unknown tag 'window'\n", 0},
    {bad_header.c_str(), TEMPORARY_FREE, "Warning in load_system_config_file() - bad XML header, bailing.\n",
     0},
    {nullptr, TEMPORARY_DIRECTORY, "Unable to save system config - cannot open config file '{path}'.\n", 0},
    {nullptr, TEMPORARY_FULL,
     "Error in save_system_config_file(), unable to write to system config file '{path}'.\n", 0},
};

TEST(LauncherConfigLevels, EachLineAtItsOwnLevel)
{
    for (int level = 0; level <= 3; level++) {
        for (const config_line &line : config_lines) {
            // The trace names both the level and the line, since one test body covers every pair.
            SCOPED_TRACE(std::to_string(level) + ": " + line.text);
            launcher_test_home home;
            ASSERT_TRUE(home.set_up);
            beta_test_enable = 0;
            std::string path = home.file("launcher.cfg");
            if (line.content != nullptr)
                skiff_write_file(path, line.content);
            if (line.temporary == TEMPORARY_DIRECTORY) {
                ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));
            }
            if (line.temporary == TEMPORARY_FULL) {
                ASSERT_EQ(0, symlink("/dev/full", (path + ".tmp").c_str()));
            }
            skiff_log_capture log(level);

            load_system_config_file();

            // Each line must appear exactly when the level is above its threshold. Example: the
            // "Saving" line, above 2, appears only at level 3.
            EXPECT_EQ(level > line.above, log.contains(with_path(line.text, path))) << log.text();
        }
    }
}

class LauncherConfigSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.set_up);
        beta_test_enable = 0;
        // The file starts as what a save with beta 0 would write, so any change to it shows.
        skiff_write_file(path, written_file(0));
    }

    launcher_test_home home;
    skiff_log_capture log{3};
    std::string path = home.file("launcher.cfg");
};

// A save that cannot write its whole text leaves the old file as it was.
TEST_F(LauncherConfigSave, FailedWriteKeepsTheOldFile)
{
    ASSERT_EQ(0, symlink("/dev/full", (path + ".tmp").c_str()));

    set_beta_test_enable(1);

    // The value in memory changes even when saving it fails.
    EXPECT_EQ(1, get_beta_test_enable());
    EXPECT_EQ(written_file(0), skiff_read_file(path));
    EXPECT_TRUE(log.contains("Error in save_system_config_file(), unable to write to system config file '" + path +
                             "'.\n"))
        << log.text();
    struct stat status;
    EXPECT_NE(0, lstat((path + ".tmp").c_str(), &status));
}

TEST_F(LauncherConfigSave, FailedOpenKeepsTheOldFile)
{
    ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));

    set_beta_test_enable(1);

    EXPECT_EQ(1, get_beta_test_enable());
    EXPECT_EQ(written_file(0), skiff_read_file(path));
    EXPECT_TRUE(log.contains("Unable to save system config - cannot open config file '" + path + "'.\n"))
        << log.text();
}

// Setting the value it already has must not attempt a save.
TEST_F(LauncherConfigSave, SameValueWritesNothing)
{
    set_beta_test_enable(0);

    EXPECT_FALSE(log.contains("Saving system config")) << log.text();
}

// A fresh process, where no configuration directory has been set up: the
// load reports it and attempts no save; the save reports it too.
TEST(LauncherConfigNoDirectory, LoadAndSaveSaySo)
{
    // The threadsafe style runs the child as a fresh execution of the test binary, so no
    // configuration directory is set up in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            skiff_log_capture log(1);
            load_system_config_file();
            save_system_config_file();
            fputs(log.text().c_str(), stderr);
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Unable to load system config - no config file directory\\.\n"
        "Unable to save system config - no config file directory\\.\n$");
}

} // namespace
