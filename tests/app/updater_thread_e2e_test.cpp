// The updater thread's body against a loopback with no update server: the
// run fails fast, and afterwards the launcher is told it is over and the lock
// is free for another process, while updater_lock_fd keeps the old number.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "launcher_test_home.h"
#include "updater_thread.h"

// The value of updater_done at each unlock made through lockf() in this
// program: the test program's own lockf() comes before the C library's.
std::vector<int> done_at_unlock;

extern "C" int lockf(int fd, int command, off_t length)
{
    static auto system_lockf = reinterpret_cast<int (*)(int, int, off_t)>(dlsym(RTLD_NEXT, "lockf"));
    if (command == F_ULOCK)
        done_at_unlock.push_back(updater_done);
    return system_lockf(fd, command, length);
}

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
    updater_run(nullptr, fd);
    EXPECT_EQ(updater_done, 1);
    EXPECT_EQ(updater_lock_fd, fd);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_TRUE(other_process_can_lock(updater_lock_path.text));
}

// updater_lock_fd may name a newer descriptor by the end of a run: the run
// releases the descriptor it was started with, and leaves the other open.
TEST(updater_thread, run_releases_the_descriptor_it_was_started_with)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    ASSERT_TRUE(prepare_updater_lock_path());
    ASSERT_TRUE(take_updater_lock());
    int started_with = updater_lock_fd;
    ASSERT_TRUE(take_updater_lock());
    int taken_again = updater_lock_fd;
    ASSERT_NE(taken_again, started_with);

    updater_run(nullptr, started_with);

    EXPECT_EQ(fcntl(started_with, F_GETFD), -1);
    EXPECT_NE(fcntl(taken_again, F_GETFD), -1);
    close(taken_again);
    updater_lock_fd = -1;
}

// Done is what lets the B key take the lock again. Record locks belong to
// the process, so a release after done could drop the lock of the run the B
// key started: the run releases before it sets done.
TEST(updater_thread, lock_is_released_before_done_is_set)
{
    launcher_test_home home;
    ASSERT_TRUE(home.set_up);
    ASSERT_TRUE(prepare_updater_lock_path());
    ASSERT_TRUE(take_updater_lock());
    updater_done = 0;
    done_at_unlock.clear();

    updater_run(nullptr, updater_lock_fd);

    EXPECT_EQ(done_at_unlock, std::vector<int>{ 0 });
    EXPECT_EQ(updater_done, 1);
    updater_lock_fd = -1;
}

} // namespace
