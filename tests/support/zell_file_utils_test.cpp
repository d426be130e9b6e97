/*
 * Tests path helpers: zell_recursive_mkdir, zell_create_and_check_writeable_directory with its
 * probe file xx-rw-test.qqq, zell_is_private_directory, the existence and kind checks with
 * zell_filename_get_file_info, and the sync calls. The helpers return 1 on success and 0 on
 * failure; on failure some append the failing path or a reason to a zell_fixed_string. A null path
 * logs one error line, which skiff_log_capture reads back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_file_utils.h"
#include "zell_fixed_string.h"

namespace {

// Runs a test body with the working directory in a fresh temporary
// directory, so relative paths land there.
class in_temp_dir {
public:
    in_temp_dir()
    {
        // getcwd with a null buffer allocates the string, which the destructor frees after
        // changing back.
        saved = getcwd(nullptr, 0);
        // dir is a member, built before this body runs, so its directory exists for chdir.
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~in_temp_dir()
    {
        // The destructor body runs before dir is destroyed, so the process leaves the directory
        // before it is removed.
        if (chdir(saved) != 0)
            ADD_FAILURE() << "cannot return to " << saved;
        free(saved);
    }
    skiff_temp_dir dir;

private:
    char *saved;
};

bool is_dir(const std::string &path)
{
    struct stat status;
    // stat follows links, so a link to a directory counts as one.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

TEST(RecursiveMkdir, CreatesDirectoriesBeforeTheLastSeparator)
{
    // Each row: the path given, a directory it should make and one it must not. "a/b/c" makes
    // "a/b" but not "c"; a trailing separator makes the last part too; backslash acts as a
    // separator; doubled separators add no level; a bare name makes nothing yet succeeds.
    struct {
        const char *path;
        const char *made;
        const char *not_made;
    } rows[] = {
        { "a/b/c", "a/b", "a/b/c" },
        { "a/b/c/", "a/b/c", nullptr },
        { "a\\b\\", "a/b", nullptr },
        { "x//y/", "x/y", nullptr },
        { "plainfile", nullptr, "plainfile" },
    };
    for (auto &row : rows) {
        in_temp_dir here;
        EXPECT_EQ(zell_recursive_mkdir(row.path, 0700, nullptr), 1) << row.path;
        if (row.made) {
            EXPECT_TRUE(is_dir(row.made)) << row.path;
        }
        if (row.not_made) {
            EXPECT_EQ(access(row.not_made, F_OK), -1) << row.path;
        }
        // A second call over directories that already exist still returns 1.
        EXPECT_EQ(zell_recursive_mkdir(row.path, 0700, nullptr), 1) << "again: " << row.path;
    }
}

TEST(RecursiveMkdir, AbsolutePathWithDoubledAndBackSeparators)
{
    skiff_temp_dir dir;
    std::string path = dir.path() + "//one\\two/";
    EXPECT_EQ(zell_recursive_mkdir(path.c_str(), 0700, nullptr), 1);
    EXPECT_TRUE(is_dir(dir.path() + "/one/two"));
}

TEST(RecursiveMkdir, PlainFileInTheWayHandsBackTheFailingPath)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("f"), "x");
    std::string path = dir.file("f") + "/sub/deeper/";
    zell_fixed_string error("seen: ");
    EXPECT_EQ(zell_recursive_mkdir(path.c_str(), 0700, &error), 0);
    // The first part below the plain file is the failing path, appended after the existing "seen:
    // " text.
    EXPECT_STREQ(error.text, ("seen: " + dir.file("f") + "/sub").c_str());
}

TEST(RecursiveMkdir, NullPathIsReported)
{
    skiff_log_capture log(1);
    EXPECT_EQ(zell_recursive_mkdir(nullptr, 0700, nullptr), 0);
    EXPECT_EQ(log.text(), "Error in zell_recursive_mkdir(), NULL path.\n");
}

TEST(WriteableDirectory, CreatesAndLeavesNoProbeFile)
{
    skiff_temp_dir dir;
    std::string path = dir.file("new/conf");
    EXPECT_EQ(zell_create_and_check_writeable_directory(path.c_str(), nullptr), 1);
    EXPECT_TRUE(is_dir(path));
    // The probe file is removed after the check.
    EXPECT_EQ(access((path + "/xx-rw-test.qqq").c_str(), F_OK), -1);
}

// Whatever already stands under the probe's name, the probe is made afresh
// beside it: a planted link is removed, never followed, so the file it points
// to keeps its contents; a probe left by an earlier run is replaced.
TEST(WriteableDirectory, ProbeNeverGoesThroughWhatIsInItsPlace)
{
    skiff_temp_dir dir;
    const std::string probe = dir.file("xx-rw-test.qqq");
    const std::string victim = dir.file("victim");
    struct {
        const char *what;
        bool link;
    } cases[] = {{"planted link", true}, {"left-over probe", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        skiff_write_file(victim, "precious");
        if (c.link) {
            ASSERT_EQ(symlink(victim.c_str(), probe.c_str()), 0);
        } else {
            skiff_write_file(probe, "stale");
        }
        EXPECT_EQ(zell_create_and_check_writeable_directory(dir.path().c_str(), nullptr), 1);
        EXPECT_EQ(skiff_read_file(victim), "precious");
        struct stat status;
        // lstat fails, so nothing stays under the probe's name: neither the link nor the stale
        // file.
        EXPECT_NE(lstat(probe.c_str(), &status), 0);
    }
}

// A directory that nobody but its user can have made or can change.
TEST(PrivateDirectory, OnlyAnOwnDirectoryClosedToOthers)
{
    skiff_temp_dir dir;
    const std::string target = dir.file("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), dir.file("link").c_str()), 0);
    skiff_write_file(dir.file("file"), "x");
    // A null reason means the path is accepted. Case by case: 0700 and 0755 pass; any group or
    // other write bit fails, sticky 01777 included; a link fails though its target passes; a plain
    // file and a missing path each fail with their own reason.
    struct {
        std::string path;
        mode_t mode; // 0: left as it is
        const char *reason;
    } cases[] = {
        {target, 0700, nullptr},
        {target, 0755, nullptr},
        {target, 0720, "writable by group or others"},
        {target, 0702, "writable by group or others"},
        {target, 01777, "writable by group or others"},
        {dir.file("link"), 0, "a symbolic link"},
        {dir.file("file"), 0, "not a directory"},
        {dir.file("missing"), 0, "cannot be examined"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        if (c.mode != 0) {
            ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        }
        zell_fixed_string reason("seen: ");
        EXPECT_EQ(zell_is_private_directory(c.path.c_str(), &reason), c.reason == nullptr ? 1 : 0);
        // A reason is appended after "seen: "; on acceptance the text stays "seen: ".
        EXPECT_STREQ(reason.text, (std::string("seen: ") + (c.reason ? c.reason : "")).c_str());
    }
    // The mode goes back to 0700 so only ownership can fail the check below.
    ASSERT_EQ(chmod(target.c_str(), 0700), 0);
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a directory to another user needs root";
    ASSERT_EQ(chown(target.c_str(), 4242, 4242), 0);
    zell_fixed_string reason;
    EXPECT_EQ(zell_is_private_directory(target.c_str(), &reason), 0);
    EXPECT_STREQ(reason.text, "owned by another user");
}

TEST(WriteableDirectory, EmptyPathProbesTheWorkingDirectory)
{
    in_temp_dir here;
    EXPECT_EQ(zell_create_and_check_writeable_directory("", nullptr), 1);
    // An empty path means the working directory, where the probe is made and removed.
    EXPECT_EQ(access("xx-rw-test.qqq", F_OK), -1);
}

TEST(WriteableDirectory, UnusablePathFails)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("f"), "x");
    struct {
        std::string path;
        std::string error;
    } rows[] = {
        // The plain file itself: mkdir sees EEXIST, the probe file fails.
        { dir.file("f"), dir.file("f") + "/xx-rw-test.qqq" },
        { dir.file("f") + "/conf", dir.file("f") + "/conf" },
    };
    for (auto &row : rows) {
        zell_fixed_string error;
        // The error names the exact path that failed: the probe below the plain file, or the
        // directory that could not be made.
        EXPECT_EQ(zell_create_and_check_writeable_directory(row.path.c_str(), &error), 0);
        EXPECT_EQ(std::string(error.text), row.error);
    }
    skiff_log_capture log(1);
    EXPECT_EQ(zell_create_and_check_writeable_directory(nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "Error in zell_create_and_check_writeable_directory(), NULL path.\n");
}

TEST(PathTests, AnswerByKindOfPath)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("file"), "12345");
    ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
    // A link to a file counts as an existing regular file, /dev/null exists but is neither a
    // directory nor a regular file, and a path below a plain file does not exist.
    struct {
        std::string path;
        int exists, directory, regular;
    } rows[] = {
        { dir.path(), 1, 1, 0 },
        { dir.file("file"), 1, 0, 1 },
        { dir.file("link"), 1, 0, 1 },
        { dir.file("missing"), 0, 0, 0 },
        { dir.file("file") + "/below", 0, 0, 0 },
        { "/dev/null", 1, 0, 0 },
    };
    for (auto &row : rows) {
        EXPECT_EQ(zell_file_exists(row.path.c_str()), row.exists) << row.path;
        EXPECT_EQ(zell_is_directory(row.path.c_str()), row.directory) << row.path;
        EXPECT_EQ(zell_is_regular_file(row.path.c_str()), row.regular) << row.path;
        // Every field starts at 7, so a failed lookup can be seen to leave the record untouched.
        zell_file_info info = { 7, 7, 7, 7 };
        EXPECT_EQ(zell_filename_get_file_info(row.path.c_str(), &info), row.exists) << row.path;
        if (row.exists) {
            EXPECT_EQ(info.is_directory, row.directory) << row.path;
            EXPECT_EQ(info.is_file, row.regular) << row.path;
        } else {
            EXPECT_EQ(info.size, 7) << "record must stay unchanged: " << row.path;
        }
    }
}

TEST(PathTests, FileInfoSizeAndTime)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("file"), "12345");
    // Access and modification times differ, so the check shows modification_time takes the second
    // one.
    struct timespec times[2] = { { 1000000000, 0 }, { 1234567890, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("file").c_str(), times, 0), 0);
    zell_file_info info;
    ASSERT_EQ(zell_filename_get_file_info(dir.file("file").c_str(), &info), 1);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.modification_time, 1234567890);
}

TEST(PathTests, NullArgumentsAreReported)
{
    skiff_log_capture log(1);
    zell_file_info info;
    EXPECT_EQ(zell_filename_get_file_info("/", nullptr), 0);
    EXPECT_EQ(zell_filename_get_file_info(nullptr, &info), 0);
    EXPECT_EQ(zell_file_exists(nullptr), 0);
    EXPECT_EQ(zell_is_directory(nullptr), 0);
    EXPECT_EQ(zell_is_regular_file(nullptr), 0);
    // One line per call, in call order.
    EXPECT_EQ(log.text(),
              "Error in zell_filename_get_file_info(), NULL dest.\n"
              "Error in zell_filename_get_file_info(), NULL path.\n"
              "Error in zell_file_exists(), NULL path.\n"
              "Error in zell_is_directory(), NULL path.\n"
              "Error in zell_is_regular_file(), NULL path.\n");
}

// The parent is found by the last "/": a name alone is in the working
// directory, a name under "/" in the root.
TEST(SyncPath, SyncsWhatExistsAndTheDirectoryHoldingAPath)
{
    in_temp_dir here;
    ASSERT_EQ(mkdir("sub", 0700), 0);
    skiff_write_file("sub/file", "bytes");
    // Each case: path, expected zell_sync_path result, expected zell_sync_parent_directory result.
    // "missing" cannot be synced but its parent, the working directory, can; "missing/file" has a
    // missing parent; "/tmp" has the root as parent; "sub/" ends in "/", leaving "sub" as its
    // directory.
    struct {
        const char *path;
        int synced;
        int parent_synced;
    } cases[] = {
        { "sub/file", 1, 1 }, { "sub", 1, 1 },   { "sub/", 1, 1 },     { "missing", 0, 1 },
        { "missing/file", 0, 0 }, { "/tmp", 1, 1 }, { "sub/missing", 0, 1 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zell_sync_path(c.path), c.synced) << c.path;
        EXPECT_EQ(zell_sync_parent_directory(c.path), c.parent_synced) << c.path;
    }
}

TEST(SyncPath, NullPathIsReported)
{
    skiff_log_capture log(1);
    EXPECT_EQ(zell_sync_path(nullptr), 0);
    EXPECT_EQ(zell_sync_parent_directory(nullptr), 0);
    // One line per null call, in call order.
    EXPECT_EQ(log.text(),
              "Error in zell_sync_path(), NULL path.\n"
              "Error in zell_sync_parent_directory(), NULL path.\n");
}
