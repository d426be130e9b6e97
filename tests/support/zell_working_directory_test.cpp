/*
 * Checks zell_chdir and zell_getcwd with a temporary directory, a path that runs through a plain
 * file, a buffer too small to hold the path and null arguments.
 */
#include "zell_working_directory.h"

#include "skiff_log_capture.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

TEST(WorkingDirectory, ChangesAndReportsTheCurrentDirectory)
{
    skiff_temp_dir dir;
    char saved[PATH_MAX];
    ASSERT_EQ(saved, zell_getcwd(saved, sizeof saved));
    ASSERT_EQ(0, zell_chdir(dir.path().c_str()));
    char now[PATH_MAX];
    char expected[PATH_MAX];
    // realpath resolves links in the temporary path, matching the resolved path the current
    // directory reports.
    ASSERT_NE(nullptr, realpath(dir.path().c_str(), expected));
    EXPECT_STREQ(expected, zell_getcwd(now, sizeof now));
    char tiny[2];
    EXPECT_EQ(nullptr, zell_getcwd(tiny, sizeof tiny));
    // Returning to the saved directory lets later tests start where they began.
    EXPECT_EQ(0, zell_chdir(saved));

    skiff_write_file(dir.file("plain"), "x");
    EXPECT_EQ(-1, zell_chdir((dir.file("plain") + "/below").c_str()));
    // The failure leaves errno as the system call set it, so callers can tell the cause.
    EXPECT_EQ(ENOTDIR, errno);

    skiff_log_capture log(1);
    EXPECT_EQ(-1, zell_chdir(nullptr));
    EXPECT_EQ(nullptr, zell_getcwd(nullptr, 10));
    EXPECT_TRUE(log.contains("Error in zell_chdir(), NULL path."));
}
