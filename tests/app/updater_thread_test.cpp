// Where the updater lock lives and the directories made for it.

#include <gtest/gtest.h>

#include <fcntl.h>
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

// A refused take (as by the B key after a run) keeps the old number: -1
// there would send the timer back to waiting for the lock and giving up.
TEST(updater_thread, refused_lock_leaves_the_descriptor_number_alone)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    rmdir(home.file("executables").c_str());
    skiff_write_file(home.file("executables"), "not a directory");
    prepare_updater_lock_path();
    for (int before : { -1, 1000 }) {
        updater_lock_fd = before;
        EXPECT_FALSE(take_updater_lock());
        EXPECT_EQ(updater_lock_fd, before);
    }
    updater_lock_fd = -1;
}

// The client may be started just before the thread releases the lock; the
// lock must not live on in the client process.
TEST(updater_thread, lock_descriptor_is_closed_on_exec)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    ASSERT_TRUE(prepare_updater_lock_path());
    ASSERT_TRUE(take_updater_lock());
    int fd = updater_lock_fd;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    updater_lock_fd = -1;
}

} // namespace
