/*
 * Exercises the process-wide debug log through skiff_log_capture, built with a debug level and
 * read back with text(). The global functions filter messages by level, category mask and an
 * enable switch, cut long printf output, batch progress dots, and open the log by name, by
 * auto-open name under /tmp or on standard output. zell_signal_safe_logfile is tested on its own,
 * with its fd, write_failed and depth fields set by hand. The tests share this global state, so
 * several first leave the log closed and nameless, and put back what they change.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "skiff_log_capture.h"
#include "zell_debug_log.h"

TEST(DebugLog, CategoryFilterByLevel)
{
    // Each row gives the debug level, the message's category mask, the mask passed to
    // zell_debug_suppress_categories, and whether "hello" should land. Read row by row: level 1
    // writes 0x4 but not 0x104, level 3 writes both, level 0 writes neither, suppressing the whole
    // mask drops the message, and suppressing only 0x4 of 0x6 does not.
    struct {
        int level;
        uint32_t categories;
        uint32_t suppressed;
        bool written;
    } rows[] = {
        { 1, 0x4, 0, true },
        { 1, 0x104, 0, false },
        { 3, 0x104, 0, true },
        { 0, 0x4, 0, false },
        { 3, 0x4, 0x4, false },
        { 3, 0x104, 0x104, false },
        { 3, 0x6, 0x4, true },
    };
    for (auto &row : rows) {
        skiff_log_capture log(row.level);
        zell_debug_suppress_categories(row.suppressed);
        zell_debug_message("hello", row.categories);
        zell_debug_suppress_categories(0);
        // Comparing the whole text means a row expecting false passes only when "hello\n" did not
        // land; the streamed level and mask name the failing row.
        EXPECT_EQ(log.text() == "hello\n", row.written) << row.level << " " << row.categories;
    }
}

TEST(DebugLog, DisabledMessagesAreDropped)
{
    skiff_log_capture log(3);
    zell_debug_messages_disable();
    zell_debug_message("quiet", 0x2);
    // The message sent while disabled is not written later either, so the log holds only "loud".
    zell_debug_messages_enable();
    zell_debug_message("loud", 0x2);
    EXPECT_EQ(log.text(), "loud\n");
}

// Formatted or written as it is, a long text is cut the same way.
TEST(DebugLog, PrintfIsCutAt10239Characters)
{
    std::string big(20000, 'm');
    // With plain, the long string is itself the format, with no % in it; otherwise it goes through
    // %s. Either way 20000 'm's come out as the first 10239.
    for (bool plain : { false, true }) {
        SCOPED_TRACE(plain);
        skiff_log_capture log(1);
        if (plain)
            zell_debug_printf(big.c_str(), 0);
        else
            zell_debug_printf("%s", big.c_str());
        EXPECT_EQ(log.text(), big.substr(0, 10239));
    }
}

// Progress dots go out together, yet the log reads as if each had its own
// write: a message, a full batch, a pause or the log's close writes the
// waiting ones, before anything else.
TEST(DebugLog, ProgressDotsAreWrittenTogetherInTheirPlace)
{
    const std::string thirty_two_dots(32, '.');
    skiff_log_capture log(1);
    // Long enough after any dots of an earlier test: the first is written at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(zell_debug_progress_dot(), 1);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(zell_debug_progress_dot(), 0);
    EXPECT_EQ(log.text(), ".");
    // The nine waiting dots go out ahead of the message: one written dot plus nine gives the ten
    // dots before "message".
    zell_debug_printf("message\n");
    EXPECT_EQ(log.text(), "..........message\n");

    log.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(zell_debug_progress_dot(), 1);
    // Return values count writes; the dot at 85 is outside the sum, so only the batch write is
    // counted here.
    int written = 0;
    for (int i = 0; i < 64; i++)
        written += zell_debug_progress_dot();
    EXPECT_EQ(written, 1) << "the 64th waiting dot writes the batch";
    EXPECT_EQ(log.text(), "." + thirty_two_dots + thirty_two_dots);

    log.reset();
    // Just after the batch write this dot is expected to wait.
    EXPECT_EQ(zell_debug_progress_dot(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(zell_debug_progress_dot(), 1) << "a dot after a pause writes the waiting ones";
    EXPECT_EQ(log.text(), "..");

    log.reset();
    EXPECT_EQ(zell_debug_progress_dot(), 0);
    EXPECT_EQ(zell_debug_progress_dot(), 0);
    // The path is taken before the close so the file can be read straight from disk afterwards.
    std::string path = log.path();
    zell_client_debug_logfile_close();
    EXPECT_EQ(skiff_read_file(path), "..") << "the close writes them";
}

TEST(DebugLog, WriteNullAndWriteInt)
{
    skiff_log_capture log(1);
    zell_signal_safe_logfile file = { -1, 0, 0 };
    ASSERT_EQ(file.open_append(log.path().c_str()), 1);
    EXPECT_EQ(file.write(nullptr), 1);
    EXPECT_EQ(file.write_int(INT_MIN), 1);
    EXPECT_EQ(file.write_int(0), 1);
    EXPECT_EQ(file.write_int(907), 1);
    file.close();
    EXPECT_EQ(file.fd, -1);
    // Worked: "(null)" for the null text, then INT_MIN with all its digits as -2147483648, then
    // "0" and "907", run together with no separators.
    EXPECT_EQ(log.text(), "(null)-21474836480907");
}

TEST(DebugLog, FailingWriteReportsOnce)
{
    skiff_log_capture log(1);
    zell_signal_safe_logfile file = { -1, 0, 0 };
    file.fd = 999;  // not an open descriptor: every write fails
    EXPECT_EQ(file.write("x"), 0);
    EXPECT_EQ(file.write_failed, 1);
    // A second failure returns 0 again but adds no second report.
    EXPECT_EQ(file.write("y"), 0);
    EXPECT_EQ(log.text(), "Error in zell_signal_safe_logfile::write(), write failed.\n");
}

TEST(DebugLog, RecursionLimiterRefusesThe26thNestedWrite)
{
    skiff_log_capture log(1);
    zell_signal_safe_logfile file = { -1, 0, 0 };
    ASSERT_EQ(file.open_append(log.path().c_str()), 1);
    // depth counts writes already in progress; at 25 this would be the 26th nested write, and it
    // is refused without changing depth.
    file.depth = 25;
    EXPECT_EQ(file.write("nested"), 0);
    EXPECT_EQ(file.depth, 25);
    file.depth = 26;
    EXPECT_EQ(file.write("deeper"), 0);
    file.close();
    // Both writes are refused, neither text reaches the file, and the log holds a single limiter
    // message.
    EXPECT_EQ(log.text(), "Error in zell_signal_safe_logfile::write(), recursion limiter triggered.\n");
}

// Two threads writing at once must not lose each other's nesting counts: a
// count left above the limit would refuse every later message for good.
TEST(DebugLog, WritesFromTwoThreadsLeaveTheNestingCountAtZero)
{
    skiff_temp_dir dir;
    zell_signal_safe_logfile file = { -1, 0, 0 };
    ASSERT_EQ(file.open_append("/dev/null"), 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; t++)
        writers.emplace_back([&file] {
            for (int i = 0; i < 200000; i++)
                file.write("x");
        });
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(file.depth, 0);
    file.close();
    // A fresh file shows the logfile still accepts writes once the threads are done.
    std::string path = dir.file("after.txt");
    ASSERT_EQ(file.open_append(path.c_str()), 1);
    EXPECT_EQ(file.write("still written"), 1);
    file.close();
    EXPECT_EQ(skiff_read_file(path), "still written");
}

TEST(DebugLog, AutoOpenNameUsesTmp)
{
    {
        // Building and dropping a capture leaves the log closed, which the name setter below
        // needs, since names are refused while the log is open.
        skiff_log_capture log(1);
    }
    // The process id keeps this /tmp name apart from other runs.
    std::string name = "skiff_autoopen_" + std::to_string(getpid());
    zell_client_set_autoopen_debug_logfile_name(name.c_str());
    zell_debug_printf("first\n");
    ASSERT_NE(zell_client_get_debug_logfile_name(), nullptr);
    EXPECT_EQ(std::string(zell_client_get_debug_logfile_name()), "/tmp/" + name);
    zell_client_debug_logfile_close();
    EXPECT_EQ(skiff_read_file("/tmp/" + name), "first\n");
    unlink(("/tmp/" + name).c_str());
}

TEST(DebugLog, FailedOpenDropsMessagesUntilRenamed)
{
    {
        skiff_log_capture log(1);
    }
    // The directory does not exist, so the open at the first message fails.
    zell_client_set_debug_logfile_name("/nonexistent-dir/log.txt");
    zell_debug_printf("dropped\n");
    EXPECT_EQ(zell_client_debug_logfile_failed(), 1);
    EXPECT_EQ(zell_client_debug_logfile_is_open(), 0);
    skiff_log_capture log(1);
    zell_debug_printf("kept\n");
    EXPECT_EQ(log.text(), "kept\n");
}

TEST(DebugLog, NamesAreRefusedWhileOpen)
{
    skiff_log_capture log(1);
    // Each of the three calls is refused with its own error line, and the capture's path stays the
    // log name.
    zell_client_set_debug_logfile_name("/tmp/other");
    zell_client_set_autoopen_debug_logfile_name("other");
    zell_client_try_open_debug_logfile();
    EXPECT_EQ(log.text(),
              "Error in zell_client_set_debug_logfile_name(), logfile already open.\n"
              "Error in zell_client_set_autoopen_debug_logfile_name(), logfile already open.\n"
              "Error in zell_client_try_open_debug_logfile(), logfile already open.\n");
    EXPECT_EQ(std::string(zell_client_get_debug_logfile_name()), log.path());
}

TEST(DebugLog, DumpTextReplacesUnprintableBytes)
{
    struct {
        int level;
        std::string expected;
    } rows[] = { { 2, "a\n..~." }, { 1, "" } };
    for (auto &row : rows) {
        skiff_log_capture log(row.level);
        // Worked at level 2: 'a', newline and '~' are kept, while tab, carriage return and the
        // byte 0xC3 each become '.', giving "a\n..~."; level 1 writes nothing.
        const char bytes[] = { 'a', '\n', '\t', '\r', '~', (char)0xC3 };
        zell_debug_dump_text(bytes, sizeof bytes);
        EXPECT_EQ(log.text(), row.expected);
    }
}

namespace {

// Leaves the debug log closed with no name set, as at process start.
void close_debug_log()
{
    if (zell_client_debug_logfile_is_open())
        zell_client_debug_logfile_close();
    // The name is cleared only after the close, as names are refused while the log is open.
    zell_client_set_debug_logfile_name(nullptr);
}

}  // namespace

TEST(DebugLog, FirstMessageOpensTheNamedFileAndSaysSo)
{
    skiff_temp_dir dir;
    std::string path = dir.file("log.txt");
    // debug_level is global, so it is saved here and restored right after the first message.
    int saved_level = debug_level;
    close_debug_log();
    zell_client_set_debug_logfile_name(path.c_str());
    debug_level = 3;
    zell_debug_printf("first\n");
    debug_level = saved_level;
    EXPECT_EQ(zell_client_debug_logfile_is_open(), 1);
    close_debug_log();
    // The file starts with the open notice naming the path, then the message.
    EXPECT_EQ(skiff_read_file(path),
              "zell_client_try_open_debug_logfile() opened logfile '" + path + "'\nfirst\n");
}

TEST(DebugLog, WithoutANameTheLogIsADuplicateOfStandardOutput)
{
    skiff_temp_dir dir;
    std::string out = dir.file("stdout.txt");
    // Standard output is redirected in a child, so the test's own output stays.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 2 marks a setup failure, 3 a wrong log state, 0 success; _exit skips the
        // child's atexit handlers and stdio flushing.
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(2);
        close(fd);
        close_debug_log();
        debug_level = 3;
        zell_debug_message("hello", ZELL_MSG_RUNTIME);
        // With no name set, the log opens on standard output: open, yet its name stays null.
        _exit(zell_client_debug_logfile_is_open() && zell_client_get_debug_logfile_name() == nullptr ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(skiff_read_file(out), "zell_client_try_open_debug_logfile() - using STDOUT.\nhello\n");
}

TEST(DebugLog, ClosingAClosedLogKeepsTheNameAndTheFailedState)
{
    close_debug_log();
    zell_client_set_debug_logfile_name("/nonexistent-dir/log.txt");
    zell_debug_printf("dropped\n");
    ASSERT_EQ(zell_client_debug_logfile_failed(), 1);
    // Closing a log that never opened must change neither the failed flag nor the name.
    zell_client_debug_logfile_close();
    EXPECT_EQ(zell_client_debug_logfile_failed(), 1);
    ASSERT_NE(zell_client_get_debug_logfile_name(), nullptr);
    EXPECT_STREQ(zell_client_get_debug_logfile_name(), "/nonexistent-dir/log.txt");

    close_debug_log();
}
