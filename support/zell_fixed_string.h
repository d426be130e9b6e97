#ifndef ZELL_FIXED_STRING_H
#define ZELL_FIXED_STRING_H

#include <stdarg.h>
#include <stdint.h>

enum { ZELL_FIXED_STRING_CAPACITY = 6000 };

// Fixed-capacity text buffer for paths, messages and protocol lines. It lives
// on the stack or inside a record, never on the heap by itself. Truncation is
// silent: a full buffer holds 5999 characters and reports length 6000, so a
// caller that cares compares `length` with ZELL_FIXED_STRING_CAPACITY.
class zell_fixed_string {
public:
    char text[ZELL_FIXED_STRING_CAPACITY];
    int32_t length;

    zell_fixed_string();
    explicit zell_fixed_string(const char *initial);
    zell_fixed_string(const zell_fixed_string &other);
    zell_fixed_string &operator=(const zell_fixed_string &other);
    ~zell_fixed_string();

    void clear();
    void set(const char *source);
    void append(const char *source);
    void append_char(char c);
    void append_int(int64_t value);
    void append_unsigned(uint64_t value);
    void append_hex(uint64_t value);
    void append_double(double value);
    void append_vprintf(const char *format, va_list args) __attribute__((format(printf, 2, 0)));
    void append_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int is_full() const { return length >= ZELL_FIXED_STRING_CAPACITY; }
};

#endif
