#include "zell_text_record.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

#include <stdlib.h>
#include <string.h>

static int bad_arguments(const char *function, const void *stream, const void *buffer, int capacity)
{
    if (stream != nullptr && buffer != nullptr && capacity > 0)
        return 0;
    zell_fixed_string message;
    message.printf("Error in %s(), NULL pointer or no room passed in.", function);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
    return 1;
}

// A full buffer is reported even when nothing was dropped: the reader cannot
// tell a line that fitted exactly from one that was cut.
static void report_overflow(const char *function, const char *stored)
{
    zell_fixed_string message;
    message.printf("Warning in %s(), string overflow.  String was:", function);
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
    zell_debug_message(stored, ZELL_MSG_RUNTIME);
}

static int line_ends_at(int c)
{
    return c == '\n' || c == '\r' || c == '\0' || c == EOF;
}

static int tag_ends_at(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == EOF;
}

static int long_text_ends_at(int c)
{
    return c == ';' || c == '\0' || c == EOF;
}

// Stores characters from c on while fewer than capacity - 1 are stored,
// reading and dropping the rest, up to the character that ends the text
// (consumed, not stored, left in *end). Returns the stored length + 1.
static int store_text(FILE *stream, int c, char *buffer, int capacity, int (*ends_at)(int), const char *function,
                      int *end)
{
    int stored = 0;
    for (; !ends_at(c); c = getc(stream)) {
        if (stored < capacity - 1)
            buffer[stored++] = (char)c;
    }
    buffer[stored] = '\0';
    if (stored == capacity - 1)
        report_overflow(function, buffer);
    *end = c;
    return stored + 1;
}

int fget_line(FILE *stream, char *buffer, int capacity)
{
    if (bad_arguments("fget_line", stream, buffer, capacity))
        return 0;
    int c = getc(stream);
    if (c == EOF)
        return 0;
    return store_text(stream, c, buffer, capacity, line_ends_at, "fget_line", &c);
}

int fget_tag(FILE *stream, char *buffer, int capacity)
{
    if (bad_arguments("fget_tag", stream, buffer, capacity))
        return 0;
    buffer[0] = '\0';
    int c;
    do {
        c = getc(stream);
        if (c == EOF)
            return 0;
    } while (c != '#');
    return store_text(stream, getc(stream), buffer, capacity, tag_ends_at, "fget_tag", &c);
}

// After a ";" or NUL the line end that follows it is dropped too.
int fget_long(FILE *stream, char *buffer, int capacity)
{
    if (bad_arguments("fget_long", stream, buffer, capacity))
        return 0;
    int c = getc(stream);
    if (c == EOF)
        return 0;
    int result = store_text(stream, c, buffer, capacity, long_text_ends_at, "fget_long", &c);
    if (c != EOF)
        getc(stream);
    return result;
}

// The rest of the line after a full block is dropped.
static void skip_rest_of_line(FILE *stream)
{
    int c;
    do
        c = getc(stream);
    while (c != '\n' && c != '\0' && c != EOF);
}

// One decimal number from the stream, blanks and line ends skipped before it:
// 1 when read, 0 when the next character can't start a number, EOF at end of
// file. Values beyond 32 bits are clamped rather than left undefined.
static int scan_value(FILE *stream, int32_t *value)
{
    long wide = 0;
    int matched = fscanf(stream, "%20ld", &wide);
    if (matched == 1)
        *value = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : (int32_t)wide;
    return matched;
}

static int scan_value(FILE *stream, double *value)
{
    return fscanf(stream, "%20lf", value);
}

template <typename value_type>
static int read_block(FILE *stream, value_type values[ZELL_BLOCK_VALUES], const char *eof_message)
{
    int count = 0;
    while (count < ZELL_BLOCK_VALUES) {
        int c = getc(stream);
        if (c == '\n' || c == '\r')
            break;
        ungetc(c, stream);
        int matched = scan_value(stream, &values[count]);
        if (matched == EOF)
            zell_debug_message(eof_message, ZELL_MSG_RUNTIME);
        if (matched != 1)
            break;
        count++;
    }
    if (count == ZELL_BLOCK_VALUES) {
        skip_rest_of_line(stream);
        return count;
    }
    for (int i = count; i < ZELL_BLOCK_VALUES; i++)
        values[i] = 0;
    return count;
}

int fget_block(FILE *stream, int32_t values[ZELL_BLOCK_VALUES])
{
    if (bad_arguments("fget_block", stream, values, ZELL_BLOCK_VALUES))
        return 0;
    return read_block(stream, values, "Error in fget_block(), EOF encountered.");
}

int fget_dblock(FILE *stream, double values[ZELL_BLOCK_VALUES])
{
    if (bad_arguments("fget_dblock", stream, values, ZELL_BLOCK_VALUES))
        return 0;
    return read_block(stream, values, "Error in fget_dblock(), EOF encountered.");
}

template <typename value_type>
static int put_rows(FILE *stream, const char *label, const value_type *values, int count)
{
    for (int64_t start = 0; start < count; start += ZELL_ROW_VALUES) {
        fprintf(stream, "%s%d", label, (int)(start / ZELL_ROW_VALUES));
        for (int64_t i = start; i < count && i < start + ZELL_ROW_VALUES; i++)
            fprintf(stream, " %d", (int)values[i]);
        fprintf(stream, "\n");
    }
    return fprintf(stream, "\n");
}

int fput_int_rows(FILE *stream, const char *label, const int32_t *values, int count)
{
    if (stream == nullptr || label == nullptr || (values == nullptr && count > 0)) {
        zell_debug_message("Error in fput_int_rows(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return -1;
    }
    return put_rows(stream, label, values, count);
}

int fput_byte_rows(FILE *stream, const char *label, const int8_t *values, int count)
{
    if (stream == nullptr || label == nullptr || (values == nullptr && count > 0)) {
        zell_debug_message("Error in fput_byte_rows(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return -1;
    }
    return put_rows(stream, label, values, count);
}

// The row number is taken as a whole decimal number; one so large that ten
// times it would overflow is out of range like any other.
template <typename value_type>
static int get_row(FILE *stream, const char *row_number, value_type *values, int count)
{
    int32_t block[ZELL_BLOCK_VALUES];
    fget_block(stream, block);
    long row = strtol(row_number, nullptr, 10);
    if (row < 0 || row > INT32_MAX / ZELL_ROW_VALUES)
        return 0;
    int64_t start = (int64_t)row * ZELL_ROW_VALUES;
    if (start >= count)
        return 0;
    for (int i = 0; i < ZELL_ROW_VALUES && start + i < count; i++)
        values[start + i] = (value_type)block[i];
    return 1;
}

int fget_int_row(FILE *stream, const char *row_number, int32_t *values, int count)
{
    if (stream == nullptr || row_number == nullptr || values == nullptr) {
        zell_debug_message("Error in fget_int_row(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return 0;
    }
    return get_row(stream, row_number, values, count);
}

int fget_byte_row(FILE *stream, const char *row_number, int8_t *values, int count)
{
    if (stream == nullptr || row_number == nullptr || values == nullptr) {
        zell_debug_message("Error in fget_byte_row(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return 0;
    }
    return get_row(stream, row_number, values, count);
}

// The line is read whatever the text, so a null text still moves the stream
// on by one line.
int fget_line_equals(FILE *stream, const char *text)
{
    char line[2048];
    if (fget_line(stream, line, sizeof line) == 0)
        return 0;
    return zell_text_equal(line, text);
}

int zell_text_equal(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    return strcmp(a, b) == 0;
}
