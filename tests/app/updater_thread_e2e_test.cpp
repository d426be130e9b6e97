// The updater thread's body against a loopback with no update server: the
// run fails fast, and afterwards the launcher is told it is over and the lock
// is free for another process, while updater_lock_fd keeps the old number.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher_test_home.h"
#include "updater_thread.h"

namespace {

// 1 when a separate process could take the lock on path.
int other_process_can_lock(const std::string &path)
{
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(updater_thread, run_ends_with_done_set_and_the_lock_released)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    ASSERT_TRUE(prepare_updater_lock_path());
    EXPECT_EQ(std::string(updater_lock_path.text), home.file("executables/lock.tmp"));
    ASSERT_TRUE(take_updater_lock());
    int fd = updater_lock_fd;
    EXPECT_FALSE(other_process_can_lock(updater_lock_path.text));

    updater_done = 0;
    EXPECT_EQ(updater_thread_main(nullptr), 0);
    EXPECT_EQ(updater_done, 1);
    EXPECT_EQ(updater_lock_fd, fd);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_TRUE(other_process_can_lock(updater_lock_path.text));
}

} // namespace
