/*
 * Implements the fixed-capacity string: every change goes through clear, set, append or
 * append_char, which keep text terminated and length at most ZELL_FIXED_STRING_CAPACITY. Number
 * and format appends first print into a stack scratch buffer and then append that, so they
 * truncate the same way plain text does.
 */
#include "zell_fixed_string.h"

#include <stdarg.h>
#include <stdio.h>

// A formatted piece longer than 1023 characters is cut before it is appended; 64 bytes hold any
// 64-bit integer in decimal or hex, and longer "%f" output is cut.
enum {
    MESSAGE_SCRATCH_SIZE = 1024,
    NUMBER_SCRATCH_SIZE = 64
};

zell_fixed_string::zell_fixed_string()
{
    clear();
}

zell_fixed_string::zell_fixed_string(const char *initial)
{
    set(initial);
}

zell_fixed_string::zell_fixed_string(const zell_fixed_string &other)
{
    set(other.text);
}

zell_fixed_string &zell_fixed_string::operator=(const zell_fixed_string &other)
{
    if (this != &other)
        set(other.text);
    return *this;
}

zell_fixed_string::~zell_fixed_string()
{
    text[0] = 'd';
    text[1] = 'e';
    text[2] = 'a';
    text[3] = 'd';
    text[4] = '\0';
    length = 4;
    // Keep the marker although the object is gone: a use after destruction
    // should read "dead", and the compiler must not drop these stores.
    __asm__ __volatile__("" : : "r"(text) : "memory");
}

void zell_fixed_string::clear()
{
    length = 0;
    text[0] = '\0';
}

void zell_fixed_string::set(const char *source)
{
    clear();
    append(source);
}

void zell_fixed_string::append(const char *source)
{
    if (source == nullptr)
        source = "(null)";
    // Once the string is full nothing more is added, and the terminator is rewritten at the last
    // byte.
    if (length >= ZELL_FIXED_STRING_CAPACITY) {
        text[ZELL_FIXED_STRING_CAPACITY - 1] = '\0';
        return;
    }
    int32_t index = length;
    for (;;) {
        // For a length of 5998 and the source "abc", "a" goes to 5998 and "b" to 5999; then the
        // bound is hit, "b" is replaced by the terminator and length becomes 6000, leaving 5999
        // characters.
        if (index >= ZELL_FIXED_STRING_CAPACITY) {
            length = ZELL_FIXED_STRING_CAPACITY;
            text[ZELL_FIXED_STRING_CAPACITY - 1] = '\0';
            return;
        }
        char c = *source++;
        text[index] = c;
        if (c == '\0') {
            length = index;
            return;
        }
        index++;
    }
}

void zell_fixed_string::append_char(char c)
{
    if (length > ZELL_FIXED_STRING_CAPACITY - 1)
        return;
    text[length] = c;
    length++;
    // Filling the last byte overwrites the new character with the terminator; the length of 6000
    // marks the string full.
    if (length == ZELL_FIXED_STRING_CAPACITY)
        text[ZELL_FIXED_STRING_CAPACITY - 1] = '\0';
    else
        text[length] = '\0';
}

void zell_fixed_string::append_int(int64_t value)
{
    char scratch[NUMBER_SCRATCH_SIZE];
    snprintf(scratch, sizeof scratch, "%lld", (long long)value);
    append(scratch);
}

void zell_fixed_string::append_unsigned(uint64_t value)
{
    char scratch[NUMBER_SCRATCH_SIZE];
    snprintf(scratch, sizeof scratch, "%llu", (unsigned long long)value);
    append(scratch);
}

void zell_fixed_string::append_hex(uint64_t value)
{
    char scratch[NUMBER_SCRATCH_SIZE];
    snprintf(scratch, sizeof scratch, "%llx", (unsigned long long)value);
    append(scratch);
}

void zell_fixed_string::append_double(double value)
{
    char scratch[NUMBER_SCRATCH_SIZE];
    snprintf(scratch, sizeof scratch, "%f", value);
    append(scratch);
}

void zell_fixed_string::append_vprintf(const char *format, va_list args)
{
    char scratch[MESSAGE_SCRATCH_SIZE];
    vsnprintf(scratch, sizeof scratch, format, args);
    append(scratch);
}

void zell_fixed_string::append_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    append_vprintf(format, args);
    va_end(args);
}

// Formats before emptying, so the arguments may point into this string.
void zell_fixed_string::printf(const char *format, ...)
{
    char scratch[MESSAGE_SCRATCH_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    set(scratch);
}
