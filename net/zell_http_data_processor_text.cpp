/*
 * Header text helpers that handle ASCII letters only. Both number parsers accumulate in 64 bits,
 * so an overflow is caught before anything is stored. They stop at the first character that cannot
 * continue the number, and they write out only on success.
 */
#include "zell_http_data_processor_text.h"

namespace {

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = fold(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

int zell_http_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

int zell_http_starts_with(const char *text, const char *prefix)
{
    if (text == nullptr || prefix == nullptr)
        return 0;
    // A shorter text ends the loop, because its terminator folds to '\0' and no remaining prefix
    // character does. An empty prefix matches any text.
    for (; *prefix != '\0'; prefix++, text++) {
        if (fold(*text) != fold(*prefix))
            return 0;
    }
    return 1;
}

int zell_http_parse_decimal(const char *text, int32_t *out)
{
    if (text == nullptr)
        return 0;
    int negative = 0;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        text++;
    }
    if (!(*text >= '0' && *text <= '9'))
        return 0;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // The bound is one past INT32_MAX so that "-2147483648" survives to be negated.
        // "+2147483648" passes here but fails at the check after negation.
        if (value > (int64_t)INT32_MAX + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return 0;
    *out = (int32_t)value;
    return 1;
}

// As the C library's "%20x" reads: optional white space, an optional sign, an
// optional "0x" and hexadecimal digits, the sign and the prefix counted in the
// field of 20 characters. "0x" alone reads as 0.
int zell_http_parse_hex(const char *text, int32_t *out)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    int width = 20;
    int negative = 0;
    if (*text == '+' || *text == '-') {
        negative = *text++ == '-';
        width--;
    }
    int digits = 0;
    if (*text == '0') {
        text++;
        width--;
        digits = 1;
        if (*text == 'x' || *text == 'X') {
            text++;
            width--;
        }
    }
    int64_t value = 0;
    // Width counts every character taken, so after "+0x" at most 17 digits are read.
    for (; width > 0 && hex_digit_value(*text) >= 0; text++, width--, digits++) {
        value = value * 16 + hex_digit_value(*text);
        if (value > INT32_MAX)
            return 0;
    }
    // "-0" reads as 0; any other negative number is refused.
    if (digits == 0 || (negative && value != 0))
        return 0;
    *out = (int32_t)value;
    return 1;
}

void zell_http_copy_cut(char *dest, int capacity, const char *text)
{
    int i = 0;
    for (; text != nullptr && text[i] != '\0' && i < capacity - 1; i++)
        dest[i] = text[i];
    // At most capacity - 1 bytes are copied and the terminator is always written, so a null text
    // gives an empty string.
    dest[i] = '\0';
}

void zell_http_copy_word(char *dest, int capacity, const char *text)
{
    int i = 0;
    for (; text != nullptr && text[i] != '\0' && !zell_http_is_blank(text[i]) && i < capacity - 1; i++)
        dest[i] = text[i];
    dest[i] = '\0';
}
