#ifndef ZELL_DEBUG_LOG_H
#define ZELL_DEBUG_LOG_H

#include <stdarg.h>
#include <stdint.h>

#include <atomic>

// Category bits of library messages; 0x100 marks a verbose message.
enum {
    ZELL_MSG_RESOURCE = 0x1,
    ZELL_MSG_RUNTIME = 0x2,
    ZELL_MSG_USAGE = 0x4,
    ZELL_MSG_HASH_BUCKET = 0x8,
    ZELL_MSG_GIVING_UP = 0x10,
    ZELL_MSG_SHORT_HASH = 0x20,
    ZELL_MSG_MALFORMED = 0x40,
    ZELL_MSG_CONNECTION = 0x80,
    ZELL_MSG_VERBOSE = 0x100
};

// A log descriptor written with plain write calls: safe in a signal handler,
// one system call per message, no buffering. Both threads write through it
// without a lock, so its counters are lock-free atomics: a lost update of
// depth could otherwise refuse every later message.
struct zell_signal_safe_logfile {
    int32_t fd;
    std::atomic<int32_t> depth;
    std::atomic<int32_t> write_failed;

    int open_append(const char *path);
    int open_stdout();
    void close();
    int write(const char *text);
    int write_int(int32_t value);
};

extern int debug_level;

void zell_client_set_debug_logfile_name(const char *path);
void zell_client_set_autoopen_debug_logfile_name(const char *name);
void zell_client_try_open_debug_logfile();
void zell_client_debug_logfile_close();
int zell_client_debug_logfile_is_open();
const char *zell_client_get_debug_logfile_name();
int zell_client_debug_logfile_failed();

void zell_debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void zell_debug_vprintf(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
void zell_debug_message(const char *text, uint32_t categories);
void zell_debug_messages_enable();
void zell_debug_messages_disable();
void zell_debug_suppress_categories(uint32_t mask);
void zell_debug_dump_text(const char *bytes, int count);
// One progress dot. Dots are counted and written together, up to 64 in one
// write, once 64 wait or 100 ms passed since dots were last written; any
// other message, the log's close and the process's exit write the waiting
// ones first, so the log holds the same bytes in the same order as with a
// write for each. 1 when this call wrote the dots.
int zell_debug_progress_dot();
void zell_debug_write_waiting_dots();

#endif
