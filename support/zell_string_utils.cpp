/*
 * Parses a leading decimal number, with the result clamped to 32 bits. Also copies text into a
 * bounded buffer and reports through the debug log when the copy is cut.
 */
#include "zell_string_utils.h"

#include <stdlib.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int zell_parse_int(const char *text, int32_t *value)
{
    if (text == nullptr)
        return 0;
    if (!is_digit(text[0]) && text[0] != '+' && !(text[0] == '-' && is_digit(text[1])))
        return 0;
    // strtol stops at the first non-digit, so "42abc" gives 42, and "5000000000" is held at
    // INT32_MAX below.
    long number = strtol(text, nullptr, 10);
    // Held at the limits rather than wrapped: a wrapped size or count would
    // look plausible and small.
    if (number > INT32_MAX)
        number = INT32_MAX;
    if (number < INT32_MIN)
        number = INT32_MIN;
    if (value != nullptr)
        *value = (int32_t)number;
    return 1;
}

int safe_strcpy(char *dest, const char *src, int size)
{
    if (dest == nullptr) {
        zell_debug_message("Error in safe_strcpy(), NULL dest.", ZELL_MSG_USAGE);
        return 0;
    }
    if (size <= 0) {
        zell_debug_message("Error in safe_strcpy(), dest too short.", ZELL_MSG_USAGE);
        return 0;
    }
    if (src == nullptr) {
        dest[0] = '\0';
        zell_debug_message("Error in safe_strcpy(), NULL src.", ZELL_MSG_USAGE);
        return 0;
    }
    // Reads at most size bytes of src. With size 4 and src "abcdef" the loop copies "abcd", and
    // the last byte is then overwritten to leave "abc".
    for (int i = 0; i < size; i++) {
        dest[i] = src[i];
        if (src[i] == '\0')
            return 1;
    }
    dest[size - 1] = '\0';
    zell_fixed_string message("Error in safe_strcpy(), src overflow. String was: ->");
    message.append(src);
    message.append("<-");
    zell_debug_message(message.text, ZELL_MSG_USAGE);
    return 0;
}
