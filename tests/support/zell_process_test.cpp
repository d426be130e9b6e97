/*
 * Tests the process helpers: replacing the current process with a program, starting one in a
 * child, opening an address in a browser found on PATH, and rejecting boot images that are too
 * small or missing. Recorder scripts write their $0, arguments and working directory to a file, so
 * a test can see how the program was started. The scripts are written without execute bits, and
 * the helpers are expected to chmod them first.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_process.h"

namespace {

// A script that records its argv and working directory into a file.
std::string write_recorder(const skiff_temp_dir &dir, const std::string &name,
                           const std::string &record)
{
    std::string path = dir.file(name);
    // The script writes to a .part file and then renames it, so a poller never reads half a
    // record.
    skiff_write_file(path, "#!/bin/sh\n"
                           "{ echo \"$0\"; for a in \"$@\"; do echo \"$a\"; done; pwd; } > '" +
                               record + ".part'\n"
                               "mv '" + record + ".part' '" + record + "'\n");
    return path;
}

// Waits up to five seconds for a file to appear.
bool wait_for_file(const std::string &path)
{
    for (int i = 0; i < 500; i++) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        usleep(10000);
    }
    return false;
}

class saved_path_variable {
public:
    // Sets PATH for the object's lifetime and puts the old value back on scope exit, so a stub
    // placed first on PATH is the program found.
    explicit saved_path_variable(const std::string &value) : saved(getenv("PATH"))
    {
        setenv("PATH", value.c_str(), 1);
    }
    ~saved_path_variable() { setenv("PATH", saved.c_str(), 1); }

private:
    std::string saved;
};

}  // namespace

TEST(BootExec, ReplacesTheProcessKeepingArgvAndWorkingDirectory)
{
    skiff_temp_dir dir;
    skiff_temp_dir work;
    std::string record = dir.file("record.txt");
    std::string program = write_recorder(dir, "client", record);
    // The boot exec replaces its caller, so it runs in a forked child. Exit code 3 marks a failed
    // chdir and 4 an exec that returned; a 0 can only come from the script itself.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(work.path().c_str()) != 0)
            _exit(3);
        char *argv[] = { (char *)"client", (char *)"-l", (char *)"1.096-g64-rc5", nullptr };
        zell_boot_exec(program.c_str(), argv);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The first line is the script path, not argv[0], because the shell sets $0 to the file it
    // runs.
    EXPECT_EQ(skiff_read_file(record),
              program + "\n-l\n1.096-g64-rc5\n" + work.path() + "\n");
    struct stat status_of_file;
    ASSERT_EQ(stat(program.c_str(), &status_of_file), 0);
    // Mode 0700 shows the helper set the execute bits before the exec.
    EXPECT_EQ(status_of_file.st_mode & 0777, 0700u);
}

TEST(BootExec, FailuresAreReportedAndReturn)
{
    skiff_temp_dir dir;
    skiff_log_capture log(3);
    std::string missing = dir.file("missing");
    char *argv[] = { (char *)"missing", nullptr };
    // For a missing file only the chmod error is logged, so the chmod comes before the boot
    // message and the exec.
    zell_boot_exec(missing.c_str(), argv);
    EXPECT_EQ(log.text(), "Error in zell_boot_exec(), chmod failed.  Return code -1, error code 2."
                          " Filename: " + missing + "\n");

    log.reset();
    std::string garbage = dir.file("garbage");
    // Bytes with no #! line and no known binary format make exec itself fail after the chmod
    // succeeds.
    skiff_write_file(garbage, std::string(200, '\x01'));
    zell_boot_exec(garbage.c_str(), argv);
    EXPECT_EQ(log.text(), "zell_boot_exec() - trying to boot image '" + garbage + "'\n"
                          "Error in zell_boot_exec(), exec failed.  Return code -1, error code 8."
                          " Filename: " + garbage + "\n");

    log.reset();
    zell_boot_exec(nullptr, argv);
    zell_boot_exec(garbage.c_str(), nullptr);
    EXPECT_EQ(log.text(), "Error in zell_boot_exec(), NULL path.\n"
                          "Error in zell_boot_exec(), NULL argv.\n");
}

TEST(ForkExec, RunsTheProgramBesideUs)
{
    skiff_temp_dir dir;
    std::string record = dir.file("record.txt");
    std::string program = write_recorder(dir, "tool", record);
    char *argv[] = { (char *)"tool", (char *)"one two", nullptr };
    EXPECT_EQ(zell_fork_exec(program.c_str(), argv), 1);
    // The test polls for the record because the child may still be running when the call returns.
    ASSERT_TRUE(wait_for_file(record));
    char *cwd = getcwd(nullptr, 0);
    EXPECT_EQ(skiff_read_file(record), program + "\none two\n" + cwd + "\n");
    free(cwd);
}

TEST(ForkExec, FailedExecEndsOnlyTheChild)
{
    skiff_temp_dir dir;
    skiff_log_capture log(1);
    std::string garbage = dir.file("garbage");
    skiff_write_file(garbage, std::string(200, '\x01'));
    char *argv[] = { (char *)"garbage", nullptr };
    // A return of 1 only says a child was started. The exec error is logged later, hence the
    // polling loop below.
    EXPECT_EQ(zell_fork_exec(garbage.c_str(), argv), 1);
    std::string expected = "Error in zell_fork_exec(), exec failed.  Return code 0, error code 8."
                           " Filename: " + garbage + "\n";
    for (int i = 0; i < 500 && log.text() != expected; i++)
        usleep(10000);
    EXPECT_EQ(log.text(), expected);

    log.reset();
    std::string missing = dir.file("missing");
    // A missing file fails the chmod right away, with the error already logged on return and 0
    // returned.
    EXPECT_EQ(zell_fork_exec(missing.c_str(), argv), 0);
    EXPECT_EQ(log.text(), "Error in zell_fork_exec(), chmod failed.  Return code -1, error code 2."
                          " Filename: " + missing + "\n");
}

TEST(HttpFork, PassesTheAddressToTheBrowser)
{
    skiff_temp_dir dir;
    std::string record = dir.file("record.txt");
    skiff_write_file(dir.file("firefox"), "#!/bin/sh\necho \"$@\" > '" + record + "'\n");
    ASSERT_EQ(chmod(dir.file("firefox").c_str(), 0700), 0);
    // The stub's directory leads PATH, while /usr/bin and /bin stay so the stub's shell and echo
    // are still found.
    saved_path_variable path(dir.path() + ":/usr/bin:/bin");
    EXPECT_EQ(zell_http_fork("http://127.0.0.1/a b?x=1&y=2"), 1);
    EXPECT_EQ(skiff_read_file(record), "http://127.0.0.1/a b?x=1&y=2\n");
}

TEST(HttpFork, RefusesAddressesTheShellWouldInterpret)
{
    skiff_temp_dir dir;
    std::string record = dir.file("record.txt");
    std::string marker = dir.file("ran");
    skiff_write_file(dir.file("firefox"), "#!/bin/sh\necho \"$@\" > '" + record + "'\n");
    ASSERT_EQ(chmod(dir.file("firefox").c_str(), 0700), 0);
    saved_path_variable path(dir.path() + ":/usr/bin:/bin");
    // Each address holds a quote, command substitution, a backtick, a backslash, a newline or DEL.
    // The access checks below prove that no command ran and that the browser was never started.
    std::string rows[] = {
        "http://x/\"; touch " + marker + "; \"",
        "http://x/$(touch " + marker + ")",
        "http://x/`touch " + marker + "`",
        "http://x/\\",
        "http://x/\ntouch " + marker,
        "http://x/\x7f",
    };
    for (auto &address : rows) {
        skiff_log_capture log(1);
        EXPECT_EQ(zell_http_fork(address.c_str()), 0) << address;
        EXPECT_EQ(log.text(), "Error in zell_http_fork(), address '" + address +
                                  "' holds characters the shell would interpret.\n");
    }
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
    EXPECT_EQ(access(record.c_str(), F_OK), -1);
    skiff_log_capture log(1);
    EXPECT_EQ(zell_http_fork(nullptr), 0);
    EXPECT_EQ(log.text(), "Error in zell_http_fork(), NULL address.\n");
}

TEST(BootFileBad, SizeLimitAndMissingImage)
{
    skiff_temp_dir dir;
    skiff_write_file(dir.file("99"), std::string(99, 'x'));
    skiff_write_file(dir.file("100"), std::string(100, 'x'));
    skiff_log_capture log(3);
    // 100 bytes is the smallest image accepted, and it passes silently. 99 bytes, a missing file
    // and a null path are all reported bad.
    EXPECT_EQ(zell_is_boot_file_bad(dir.file("100").c_str()), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(zell_is_boot_file_bad(dir.file("99").c_str()), 1);
    EXPECT_EQ(zell_is_boot_file_bad(dir.file("none").c_str()), 1);
    EXPECT_EQ(zell_is_boot_file_bad(nullptr), 1);
    EXPECT_EQ(log.text(), "zell_is_boot_file_bad() - image '" + dir.file("99") +
                              "' is too small to be valid.\n"
                              "zell_is_boot_file_bad() - cannot open image file '" +
                              dir.file("none") + "'.\n"
                              "Error in zell_is_boot_file_bad(), NULL path.\n");
}
