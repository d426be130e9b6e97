/*
 * Checks the lock file across processes. A forked helper takes the lock and reports over one pipe,
 * then obeys one-letter commands from the parent over another. A second taker is expected to fail
 * with EWOULDBLOCK until the holder releases the lock or exits. Release is expected to close the
 * descriptor, unusable paths to fail with the open error, and a new lock file to get mode 0600.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_lock_file.h"

namespace {

// A child process that takes the lock, says so, then on command either
// releases it (and says so) or exits still holding it.
class lock_holder {
public:
    explicit lock_holder(const std::string &path)
    {
        // Both pipes must exist before the fork so parent and child share them. Each side then
        // closes the ends it does not use, so a closed write end shows up as end-of-file.
        if (pipe(to_child) != 0 || pipe(to_parent) != 0)
            ADD_FAILURE() << "pipe";
        pid = fork();
        if (pid == 0)
            run_child(path);
        close(to_child[0]);
        close(to_parent[1]);
    }
    ~lock_holder()
    {
        // Closing the command pipe first gives the child end-of-file, which ends its read loop.
        // Waiting before that would hang on a child still blocked in read.
        close(to_child[1]);
        close(to_parent[0]);
        finish();
    }
    // 'T' when the child took the lock, 'F' when it did not.
    char wait_for_child() const
    {
        char c = 0;
        return read(to_parent[0], &c, 1) == 1 ? c : 0;
    }
    void command(char c) const
    {
        EXPECT_EQ(write(to_child[1], &c, 1), 1);
    }
    int finish()
    {
        int status = -1;
        // Clearing pid after a successful wait keeps the destructor from waiting a second time on
        // a child already reaped.
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
            pid = -1;
        return status;
    }

private:
    [[noreturn]] void run_child(const std::string &path)
    {
        close(to_child[1]);
        close(to_parent[0]);
        int fd = zell_lock_file_take(path.c_str());
        char answer = fd >= 0 ? 'T' : 'F';
        if (write(to_parent[1], &answer, 1) != 1)
            _exit(2);
        char c = 0;
        // 'R' answers 'R' when release returns 1 and 'X' otherwise. End-of-file on the command
        // pipe also ends the child.
        while (read(to_child[0], &c, 1) == 1) {
            if (c == 'R') {
                char released = zell_lock_file_release(fd) == 1 ? 'R' : 'X';
                if (write(to_parent[1], &released, 1) != 1)
                    _exit(2);
            }
            if (c == 'E')
                _exit(0);
        }
        _exit(0);
    }

    int to_child[2];
    int to_parent[2];
    pid_t pid;
};

}  // namespace

TEST(LockFile, HeldByAnotherProcessUntilItLetsGo)
{
    // 'R': the holder releases the lock; 'E': it exits still holding it.
    for (char let_go : { 'R', 'E' }) {
        skiff_temp_dir dir;
        std::string path = dir.file("lock.tmp");
        lock_holder child(path);
        ASSERT_EQ(child.wait_for_child(), 'T');
        EXPECT_EQ(zell_lock_file_take(path.c_str()), -1) << let_go;
        EXPECT_EQ(errno, EWOULDBLOCK);
        // Asking a second time shows that a refused attempt leaves the lock as it was.
        EXPECT_EQ(zell_lock_file_take(path.c_str()), -1) << let_go;
        child.command(let_go);
        if (let_go == 'R') {
            ASSERT_EQ(child.wait_for_child(), 'R');
        } else {
            // Reaping the child makes sure it is gone, so the take below shows the lock ends with
            // its holder.
            child.finish();
        }
        int fd = zell_lock_file_take(path.c_str());
        EXPECT_GE(fd, 0) << let_go;

        // Now this process holds it: another one is kept out.
        lock_holder second(path);
        EXPECT_EQ(second.wait_for_child(), 'F') << let_go;
        second.command('E');
        EXPECT_EQ(zell_lock_file_release(fd), 1);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "release closes the descriptor";
        if (let_go == 'R')
            child.command('E');
    }
}

// A file that can't be opened says why, in words other than a held lock's.
TEST(LockFile, UnusablePathsAndDescriptors)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("f"), "x");
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0700), 0);
    const struct {
        std::string path;
        int error;
    } unusable[] = {
        { dir.file("f") + "/lock.tmp", ENOTDIR },
        { dir.file("d"), EISDIR },
        { dir.file("missing/lock.tmp"), ENOENT },
    };
    for (const auto &row : unusable) {
        errno = 0;
        EXPECT_EQ(zell_lock_file_take(row.path.c_str()), -1) << row.path;
        EXPECT_EQ(errno, row.error) << row.path;
    }
    skiff_log_capture log(1);
    EXPECT_EQ(zell_lock_file_take(nullptr), -1);
    EXPECT_EQ(log.text(), "Error in zell_lock_file_take(), NULL path.\n");
    EXPECT_EQ(zell_lock_file_release(-1), 0);
}

TEST(LockFile, CreatesTheFileWithOwnerOnlyPermissions)
{
    skiff_temp_dir dir;
    std::string path = dir.file("lock.tmp");
    // With the umask cleared, the mode checked below is exactly the one the lock code asks for.
    mode_t old_mask = umask(0);
    int fd = zell_lock_file_take(path.c_str());
    umask(old_mask);
    ASSERT_GE(fd, 0);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(zell_lock_file_release(fd), 1);
}
