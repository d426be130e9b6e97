// Where the updater lock lives and the directories made for it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "launcher_test_home.h"
#include "updater_thread.h"

namespace {

TEST(updater_thread, lock_directories_are_made_on_a_first_run)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    rmdir(home.file("executables").c_str());
    ASSERT_TRUE(prepare_updater_lock_path());
    struct stat info;
    ASSERT_EQ(stat(home.file("executables").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(access(home.file("executables/lock.tmp").c_str(), F_OK), 0);
}

TEST(updater_thread, no_lock_when_a_file_is_in_the_way)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    rmdir(home.file("executables").c_str());
    skiff_write_file(home.file("executables"), "not a directory");
    prepare_updater_lock_path();
    EXPECT_FALSE(take_updater_lock());
    EXPECT_EQ(updater_lock_fd, -1);
}

} // namespace
