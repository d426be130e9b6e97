#include "zell_text_record.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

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

int fget_line(FILE *stream, char *buffer, int capacity)
{
    if (bad_arguments("fget_line", stream, buffer, capacity))
        return 0;
    int c = getc(stream);
    if (c == EOF)
        return 0;
    int stored = 0;
    while (!line_ends_at(c)) {
        if (stored < capacity - 1)
            buffer[stored++] = (char)c;
        c = getc(stream);
    }
    buffer[stored] = '\0';
    if (stored == capacity - 1)
        report_overflow("fget_line", buffer);
    return stored + 1;
}
