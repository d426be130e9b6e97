/*
 * Writes the library's diagnostic text to one log descriptor that opens itself on first use.
 * Messages pass category and level filters, then go through the printf functions. These open the
 * log lazily from a set path, from an auto-open name placed under /tmp, or else from a duplicate
 * of standard output. A failed open is remembered, so later messages stop retrying until a name is
 * set or the log is closed. Progress dots are counted separately and flushed ahead of any other
 * text, and a static object flushes them and closes the log at exit.
 */
#include "zell_debug_log.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "zell_fixed_string.h"

enum {
    // Bounds one formatted message; vsnprintf cuts longer output to fit.
    PRINTF_SCRATCH_SIZE = 10240,
    // A write entered at exactly this depth reports the limit; deeper ones return without writing.
    WRITE_NESTING_LIMIT = 25,
    // Progress dots wait for this many, or this long since dots were last
    // written, before they go out together.
    DOT_BATCH = 64,
    DOT_WAIT_MS = 100
};

int debug_level = 1;

namespace {

// A plain aggregate with constant initialisation: the log is ready before
// any constructor of another translation unit can write a message.
zell_signal_safe_logfile debug_log = { -1, 0, 0 };
// Set when the last open failed. Lazy opens are skipped until a name is set or the log is closed.
int open_failed = 0;
int messages_enabled = 1;
uint32_t suppressed_categories = 0;
char *autoopen_name = nullptr;
char *logfile_path = nullptr;
// Dots counted but not yet written, and when dots were last written by the
// thread that counts them (one updater thread at a time, but not always the same).
std::atomic<int32_t> waiting_dots(0);
std::atomic<int64_t> dots_written_ms(0);

struct debug_log_closer {
    // Runs during static destruction at exit, so dots still waiting reach the log before its
    // descriptor is closed.
    ~debug_log_closer()
    {
        zell_debug_write_waiting_dots();
        debug_log.close();
    }
} closer_at_exit;

void release_names()
{
    free(autoopen_name);
    autoopen_name = nullptr;
    free(logfile_path);
    logfile_path = nullptr;
}

void replace_name(char **slot, const char *value)
{
    // Both names are released, not only the slot's own. Setting a path drops an earlier auto-open
    // name and the reverse, so only the latest choice applies.
    release_names();
    // Clearing the failure flag lets the next message try the new name.
    open_failed = 0;
    if (value != nullptr)
        *slot = strdup(value);
}

void lazy_open()
{
    if (debug_log.fd >= 0 || open_failed)
        return;
    // An explicit path wins. An auto-open name alone becomes "/tmp/<name>", and with neither name
    // the open falls back to standard output.
    if (logfile_path == nullptr && autoopen_name != nullptr) {
        zell_fixed_string path("/tmp/");
        path.append(autoopen_name);
        logfile_path = strdup(path.text);
    }
    zell_client_try_open_debug_logfile();
}

// The log opened on first use, as every message would open it.
int log_ready()
{
    if (debug_log.fd >= 0)
        return 1;
    if (open_failed)
        return 0;
    lazy_open();
    return !open_failed && debug_log.fd >= 0;
}

int64_t monotonic_ms()
{
    struct timespec now;
    // The coarse clock is cheaper to read than the precise one, and the dot wait only needs rough
    // milliseconds.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int zell_signal_safe_logfile::open_append(const char *path)
{
    // Any earlier descriptor is closed first, so reopening does not leak it.
    close();
    fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    return fd > 0 ? 1 : 0;
}

int zell_signal_safe_logfile::open_stdout()
{
    close();
    // A duplicate is used, so closing the log never closes standard output itself.
    fd = ::dup(1);
    return fd >= 0 ? 1 : 0;
}

void zell_signal_safe_logfile::close()
{
    if (fd >= 0)
        ::close(fd);
    // fd is -1 afterwards, so a second close does nothing.
    fd = -1;
}

// Each call counts itself in depth with one atomic step before it looks at
// the count, so calls on two threads never lose each other's counts.
int zell_signal_safe_logfile::write(const char *text)
{
    int32_t in_progress = depth.fetch_add(1);
    if (in_progress > WRITE_NESTING_LIMIT) {
        depth.fetch_sub(1);
        return 0;
    }
    if (in_progress == WRITE_NESTING_LIMIT) {
        zell_debug_message("Error in zell_signal_safe_logfile::write(), recursion limiter triggered.", ZELL_MSG_RUNTIME);
        depth.fetch_sub(1);
        return 0;
    }
    if (text == nullptr)
        text = "(null)";
    ssize_t written = ::write(fd, text, strlen(text));
    if (written < 0) {
        // exchange lets only the first failure of a run be reported. The report writes to the same
        // descriptor, and without the flag each failed report would trigger another report. A
        // successful write clears the flag.
        if (write_failed.exchange(1) == 0)
            zell_debug_message("Error in zell_signal_safe_logfile::write(), write failed.", ZELL_MSG_RUNTIME);
        depth.fetch_sub(1);
        return 0;
    }
    write_failed = 0;
    depth.fetch_sub(1);
    return 1;
}

int zell_signal_safe_logfile::write_int(int32_t value)
{
    char digits[16];
    char scratch[16];
    int count = 0;
    int out = 0;
    if (value == 0)
        return write("0");
    if (value < 0)
        scratch[out++] = '-';
    while (value != 0) {
        // Digits come from negated remainders, so INT32_MIN prints without negating the value,
        // which would overflow. For -105, the remainders -5, 0 and -1 are stored as "501" and
        // reversed after the sign into "-105".
        int remainder = value % 10;
        digits[count++] = (char)('0' + (remainder < 0 ? -remainder : remainder));
        value /= 10;
    }
    while (count > 0)
        scratch[out++] = digits[--count];
    scratch[out] = '\0';
    return write(scratch);
}

void zell_client_set_debug_logfile_name(const char *path)
{
    // Names can change only while the log is closed.
    if (debug_log.fd >= 0) {
        zell_debug_message("Error in zell_client_set_debug_logfile_name(), logfile already open.", ZELL_MSG_USAGE);
        return;
    }
    replace_name(&logfile_path, path);
}

void zell_client_set_autoopen_debug_logfile_name(const char *name)
{
    if (debug_log.fd >= 0) {
        zell_debug_message("Error in zell_client_set_autoopen_debug_logfile_name(), logfile already open.", ZELL_MSG_USAGE);
        return;
    }
    replace_name(&autoopen_name, name);
}

void zell_client_try_open_debug_logfile()
{
    if (debug_log.fd >= 0) {
        zell_debug_message("Error in zell_client_try_open_debug_logfile(), logfile already open.", ZELL_MSG_USAGE);
        return;
    }
    zell_fixed_string report;
    // open_failed is set before the report is logged, so the report's own lazy open does not try
    // again. After a success, the report goes into the new log.
    if (logfile_path != nullptr) {
        if (debug_log.open_append(logfile_path)) {
            open_failed = 0;
            report.set("zell_client_try_open_debug_logfile() opened logfile '");
        } else {
            open_failed = 1;
            report.set("zell_client_try_open_debug_logfile() failed to open logfile '");
        }
        report.append(logfile_path);
        report.append("'");
        zell_debug_message(report.text, ZELL_MSG_VERBOSE);
        return;
    }
    if (debug_log.open_stdout()) {
        open_failed = 0;
        zell_debug_message("zell_client_try_open_debug_logfile() - using STDOUT.", ZELL_MSG_VERBOSE);
        return;
    }
    open_failed = 1;
    zell_debug_message("zell_client_try_open_debug_logfile() - unable to use STDOUT for log data.", ZELL_MSG_VERBOSE);
}

void zell_client_debug_logfile_close()
{
    if (debug_log.fd < 0) {
        zell_debug_message("Error in zell_client_debug_logfile_close(), no logfile open.", ZELL_MSG_USAGE);
        return;
    }
    zell_debug_write_waiting_dots();
    debug_log.close();
    release_names();
    // With both names released, the next message reopens the log on standard output.
    open_failed = 0;
}

int zell_client_debug_logfile_is_open()
{
    return debug_log.fd >= 0 ? 1 : 0;
}

const char *zell_client_get_debug_logfile_name()
{
    // May open the log as a side effect; returns null when neither a path nor an auto-open name
    // was set.
    lazy_open();
    return logfile_path;
}

int zell_client_debug_logfile_failed()
{
    lazy_open();
    return open_failed;
}

void zell_debug_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    zell_debug_vprintf(format, args);
    va_end(args);
}

void zell_debug_vprintf(const char *format, va_list args)
{
    if (!log_ready())
        return;
    // Waiting dots go out first, so the log keeps the order in which dots and text were produced.
    zell_debug_write_waiting_dots();
    // A text without conversions is its own output: no formatting pass.
    if (strchr(format, '%') == nullptr && strlen(format) < PRINTF_SCRATCH_SIZE) {
        debug_log.write(format);
        return;
    }
    char scratch[PRINTF_SCRATCH_SIZE];
    // Output longer than the scratch buffer is cut to 10239 characters.
    vsnprintf(scratch, sizeof scratch, format, args);
    debug_log.write(scratch);
}

int zell_debug_progress_dot()
{
    if (!log_ready())
        return 0;
    // The caller's own dot is counted first. The 64th dot within 100 ms of the last flush writes
    // all 64 at once.
    int32_t waiting = waiting_dots.fetch_add(1) + 1;
    int64_t now = monotonic_ms();
    if (waiting < DOT_BATCH && now - dots_written_ms.load(std::memory_order_relaxed) < DOT_WAIT_MS)
        return 0;
    dots_written_ms.store(now, std::memory_order_relaxed);
    zell_debug_write_waiting_dots();
    return 1;
}

void zell_debug_write_waiting_dots()
{
    // exchange takes all waiting dots in one step, so two callers never write the same dots. When
    // the log is closed, the taken dots are dropped.
    int32_t count = waiting_dots.exchange(0);
    if (count <= 0 || debug_log.fd < 0)
        return;
    char dots[DOT_BATCH + 1];
    while (count > 0) {
        int32_t batch = count < DOT_BATCH ? count : DOT_BATCH;
        memset(dots, '.', (size_t)batch);
        dots[batch] = '\0';
        debug_log.write(dots);
        count -= batch;
    }
}

void zell_debug_message(const char *text, uint32_t categories)
{
    if (!messages_enabled)
        return;
    // Suppressed bits are removed before the test, so a message whose every category is suppressed
    // is dropped.
    uint32_t bits = categories & ~suppressed_categories;
    if (bits == 0)
        return;
    // Verbose messages need level 3, others level 1. For example, USAGE|VERBOSE at level 2 is
    // dropped.
    int needed = (bits & ZELL_MSG_VERBOSE) ? 3 : 1;
    if (debug_level < needed)
        return;
    zell_debug_printf("%s\n", text);
}

void zell_debug_messages_enable()
{
    messages_enabled = 1;
}

void zell_debug_messages_disable()
{
    messages_enabled = 0;
}

void zell_debug_suppress_categories(uint32_t mask)
{
    // Replaces the whole mask rather than adding to it.
    suppressed_categories = mask;
}

void zell_debug_dump_text(const char *bytes, int count)
{
    for (int i = 0; i < count && bytes != nullptr; i++) {
        // Below level 2 nothing is shown; otherwise non-printing bytes other than newline show as
        // ".".
        if (debug_level < 2)
            continue;
        unsigned char c = (unsigned char)bytes[i];
        char shown = (c == '\n' || (c >= 32 && c <= 126)) ? (char)c : '.';
        zell_debug_printf("%c", shown);
    }
    fflush(nullptr);
}
