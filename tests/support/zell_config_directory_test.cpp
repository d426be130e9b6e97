/*
 * Checks how zell_client_set_up_config_directory picks, creates and records the configuration
 * directory, and what it logs. Candidates are tried in order: a hidden directory under HOME, a
 * hidden one in the working directory, one under /tmp, then the bare name in the working
 * directory; tests block earlier ones with plain files so mkdir fails. A config_environment gives
 * each test private home and working directories and puts HOME and the working directory back
 * afterwards. The recorded path outlives each test within the process, so later set-ups also
 * report a change of path, and logs are often matched by substring.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_config_directory.h"

namespace {

// Sets HOME and the working directory for one test and puts both back.
class config_environment {
public:
    // Members are built before this body runs, so the work directory already exists when chdir
    // enters it.
    config_environment()
    {
        const char *home = getenv("HOME");
        had_home = home != nullptr;
        if (had_home)
            saved_home = home;
        // getcwd with a null buffer allocates the string, which the destructor frees.
        saved_cwd = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(work.path().c_str()), 0);
    }
    // This body runs before the temporary directories are destroyed, so the process leaves the
    // working directory before it is removed.
    ~config_environment()
    {
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
        if (chdir(saved_cwd) != 0)
            ADD_FAILURE() << "cannot return to " << saved_cwd;
        free(saved_cwd);
    }
    skiff_temp_dir home;
    skiff_temp_dir work;

private:
    bool had_home;
    std::string saved_home;
    char *saved_cwd;
};

bool is_dir(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string unique_base()
{
    // The process id keeps names under the shared /tmp from clashing with other test processes.
    return "skiff_cfg_" + std::to_string(getpid());
}

}  // namespace

TEST(ConfigDirectory, HiddenDirectoryInHome)
{
    config_environment env;
    setenv("HOME", env.home.path().c_str(), 1);
    skiff_log_capture log(3);
    ASSERT_EQ(zell_client_set_up_config_directory("Quillmere"), 1);
    std::string expected = env.home.path() + "/.Quillmere";
    EXPECT_STREQ(zell_client_get_config_directory(), expected.c_str());
    EXPECT_TRUE(is_dir(expected));
    // A set-up made by an earlier test in this process adds its own report.
    EXPECT_TRUE(log.contains("Checking config directory: " + expected + "\n"
                             "zell_client_set_up_config_directory() - got final config directory '" +
                             expected + "'\n"))
        << log.text();
    // The process stays in the config directory until config_environment restores the old working
    // directory.
    EXPECT_EQ(zell_client_cd_to_config_directory(), 1);
    char *cwd = getcwd(nullptr, 0);
    EXPECT_EQ(std::string(cwd), expected);
    free(cwd);
}

TEST(ConfigDirectory, CandidatesInOrderWhenEarlierOnesAreBlocked)
{
    // Each row blocks the candidates before the expected one with plain files
    // in the way, so mkdir fails with ENOTDIR.
    std::string base = unique_base();
    // winner is the 1-based candidate expected to win: for winner 3, HOME is a plain file and a
    // file named .base sits in the working directory, so the /tmp candidate is created.
    for (int winner = 1; winner <= 4; winner++) {
        config_environment env;
        std::string home = env.home.path();
        if (winner > 1) {
            home = env.home.file("not_a_dir");
            skiff_write_file(home, "x");
        }
        setenv("HOME", home.c_str(), 1);
        std::string tmp_candidate = "/tmp/" + base;
        if (winner > 2)
            skiff_write_file(env.work.file("." + base), "x");
        if (winner > 3)
            skiff_write_file(tmp_candidate, "x");
        skiff_log_capture log(3);
        EXPECT_EQ(zell_client_set_up_config_directory(base.c_str()), 1) << winner;
        std::string candidates[] = { home + "/." + base, "." + base, tmp_candidate, base };
        std::string expected;
        for (int i = 0; i < winner; i++)
            expected += "Checking config directory: " + candidates[i] +
                        (i + 1 < winner ? " [FAIL]\n" : "\n");
        expected += "zell_client_set_up_config_directory() - got final config directory '" +
                    candidates[winner - 1] + "'\n";
        // From the second round on the earlier recorded path is reported first.
        std::string text = log.text();
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_STREQ(zell_client_get_config_directory(), candidates[winner - 1].c_str());
        // /tmp lies outside the temporary directories: unlink removes a blocking file, rmdir a
        // created directory, and the other call just fails.
        unlink(tmp_candidate.c_str());
        rmdir(tmp_candidate.c_str());
    }
}

// With the home directory and the working directory's hidden candidate
// blocked, the shared /tmp candidate decides. One that another user made, or
// that others may change, is refused with the reason, and the bare name in
// the working directory wins instead.
TEST(ConfigDirectory, SharedCandidateOnlyWhenPrivate)
{
    enum kind { own_directory, other_users_directory, link_to_own_directory };
    struct {
        const char *what;
        kind made_as;
        mode_t mode;
        const char *refusal; // null: accepted
    } cases[] = {
        {"own, closed to others", own_directory, 0700, nullptr},
        {"own, readable by others", own_directory, 0755, nullptr},
        {"own, world-writable", own_directory, 01777, "writable by group or others"},
        {"own, group-writable", own_directory, 0770, "writable by group or others"},
        {"another user's, world-writable", other_users_directory, 01777, "owned by another user"},
        {"link to an own private directory", link_to_own_directory, 0700, "a symbolic link"},
    };
    const std::string base = unique_base() + "_shared";
    const std::string shared = "/tmp/" + base;
    const char *not_run = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a directory away needs root; the case is noted and passed over so the others
        // still run.
        if (c.made_as == other_users_directory && geteuid() != 0) {
            not_run = c.what;
            continue;
        }
        config_environment env;
        const std::string home = env.home.file("not_a_dir");
        skiff_write_file(home, "x");
        skiff_write_file(env.work.file("." + base), "x");
        setenv("HOME", home.c_str(), 1);
        // For the link case the real directory lives in the home temp directory and /tmp holds
        // only a symbolic link to it.
        const std::string made = c.made_as == link_to_own_directory ? env.home.file("elsewhere") : shared;
        // mkdir's mode is filtered by the umask, so chmod sets the exact mode, sticky bit
        // included.
        ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
        ASSERT_EQ(chmod(made.c_str(), c.mode), 0);
        if (c.made_as == other_users_directory) {
            ASSERT_EQ(chown(made.c_str(), 4242, 4242), 0);
        }
        if (c.made_as == link_to_own_directory) {
            ASSERT_EQ(symlink(made.c_str(), shared.c_str()), 0);
        }

        skiff_log_capture log(3);
        EXPECT_EQ(zell_client_set_up_config_directory(base.c_str()), 1);
        std::string expected = "Checking config directory: " + shared;
        if (c.refusal == nullptr) {
            expected += "\nzell_client_set_up_config_directory() - got final config directory '" + shared + "'\n";
        } else {
            // A refusal logs [FAIL] and the reason, then the bare name in the working directory is
            // checked and wins.
            expected += " [FAIL]\nzell_client_set_up_config_directory() - refused '" + shared + "': " + c.refusal +
                        ".\nChecking config directory: " + base + "\n";
        }
        EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
        EXPECT_STREQ(zell_client_get_config_directory(), c.refusal == nullptr ? shared.c_str() : base.c_str());
        // unlink removes a link but fails on a directory, which rmdir must then remove, showing
        // nothing was left inside.
        if (unlink(shared.c_str()) != 0) {
            EXPECT_EQ(rmdir(shared.c_str()), 0) << "nothing left inside";
        }
    }
    // Skipping at the end marks the test skipped only after every other case has run.
    if (not_run != nullptr)
        GTEST_SKIP() << "giving a directory to another user needs root: '" << not_run << "' not run";
}

TEST(ConfigDirectory, GivingUpKeepsTheEarlierPath)
{
    config_environment env;
    setenv("HOME", env.home.path().c_str(), 1);
    // Records a first path, so the later set-up counts as a change.
    ASSERT_EQ(zell_client_set_up_config_directory("Quillmere"), 1);
    std::string first = env.home.path() + "/.Quillmere";

    // Every candidate runs through a plain file.
    std::string blocker = unique_base() + "_blocker";
    // The slash makes each candidate path pass through a plain file named after blocker, so every
    // mkdir fails.
    std::string base = blocker + "/x";
    std::string home_file = env.home.file("not_a_dir");
    skiff_write_file(home_file, "x");
    skiff_write_file(env.work.file("." + blocker), "x");
    skiff_write_file(env.work.file(blocker), "x");
    skiff_write_file("/tmp/" + blocker, "x");
    setenv("HOME", home_file.c_str(), 1);
    skiff_log_capture log(3);
    // All four candidates fail, so the call returns 0 after logging the change warning with old
    // path and new base, each [FAIL] and the give-up.
    EXPECT_EQ(zell_client_set_up_config_directory(base.c_str()), 0);
    unlink(("/tmp/" + blocker).c_str());
    EXPECT_EQ(log.text(),
              "Error in zell_client_set_up_config_directory(), attempt to change config directory "
              "path after initial configuration.\n"
              "Old path '" + first + "', new base name '" + base + "'\n"
              "Checking config directory: " + home_file + "/." + base + " [FAIL]\n"
              "Checking config directory: ." + base + " [FAIL]\n"
              "Checking config directory: /tmp/" + base + " [FAIL]\n"
              "Checking config directory: " + base + " [FAIL]\n"
              "zell_client_set_up_config_directory() - Giving up.  Cannot create config "
              "directory.\n");
    // A failed set-up keeps the earlier path.
    EXPECT_STREQ(zell_client_get_config_directory(), first.c_str());
}

TEST(ConfigDirectory, SecondSetUpRecordsACopyAndLeavesAnEarlierOneAlone)
{
    config_environment env;
    setenv("HOME", env.home.path().c_str(), 1);
    ASSERT_EQ(zell_client_set_up_config_directory("First"), 1);
    const char *held = zell_client_get_config_directory();
    skiff_log_capture log(1);
    // A second set-up logs the change but still succeeds and records the new path.
    ASSERT_EQ(zell_client_set_up_config_directory("Second"), 1);
    EXPECT_EQ(log.text(), "Error in zell_client_set_up_config_directory(), attempt to change config "
                          "directory path after initial configuration.\n");
    // The earlier pointer still reads the first path, so the second one went into separate
    // storage.
    EXPECT_STREQ(held, (env.home.path() + "/.First").c_str());
    EXPECT_STREQ(zell_client_get_config_directory(), (env.home.path() + "/.Second").c_str());
}

TEST(ConfigDirectory, HomeUnsetAndEmpty)
{
    config_environment env;
    unsetenv("HOME");
    skiff_log_capture log(3);
    // Without HOME the call fails before any candidate is checked.
    EXPECT_EQ(zell_client_set_up_config_directory("Quillmere"), 0);
    EXPECT_TRUE(log.contains("Error in zell_client_set_up_config_directory(), unable to fetch home "
                             "directory - please set HOME environment variable and restart.\n"));
    EXPECT_FALSE(log.contains("Checking config directory"));
    EXPECT_EQ(zell_client_set_up_config_directory(nullptr), 0);

    // An empty HOME makes the first candidate "/." + base, at the root.
    setenv("HOME", "", 1);
    log.reset();
    std::string base = unique_base() + "_root";
    // Passes whether or not the root candidate can be made, since a later one wins if it cannot;
    // rmdir removes it when it was made.
    EXPECT_EQ(zell_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_TRUE(log.contains("Checking config directory: /." + base)) << log.text();
    rmdir(("/." + base).c_str());
}

TEST(ConfigDirectory, ChangeDirectoryFailures)
{
    config_environment env;
    setenv("HOME", env.home.path().c_str(), 1);
    ASSERT_EQ(zell_client_set_up_config_directory("Gone"), 1);
    std::string path = zell_client_get_config_directory();
    skiff_log_capture log(1);
    // With the directory removed the change fails as missing; a plain file in its place fails as
    // not a directory.
    ASSERT_EQ(rmdir(path.c_str()), 0);
    EXPECT_EQ(zell_client_cd_to_config_directory(), 0);
    skiff_write_file(path, "x");
    EXPECT_EQ(zell_client_cd_to_config_directory(), 0);
    EXPECT_EQ(log.text(), "Error in zell_client_cd_to_config_directory(), target path does not "
                          "exist.\n"
                          "Error in zell_client_cd_to_config_directory(), target path is not a "
                          "directory.\n");
}
