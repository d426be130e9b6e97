#include "zell_http_data_processor_text.h"

#include <stddef.h>

#include "zell_fixed_string.h"

namespace {

// Long enough for any header name or token the processor compares.
const int WORD_COMPARE_LIMIT = 400;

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

const char *zell_http_next_word(const char *text)
{
    if (text == nullptr)
        return nullptr;
    while (zell_http_is_blank(*text))
        text++;
    while (*text != '\0' && !zell_http_is_blank(*text))
        text++;
    while (zell_http_is_blank(*text))
        text++;
    return *text == '\0' ? nullptr : text;
}

int zell_http_word_equal(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    for (int i = 0; i < WORD_COMPARE_LIMIT; i++) {
        int a_ends = a[i] == '\0' || zell_http_is_blank(a[i]);
        int b_ends = b[i] == '\0' || zell_http_is_blank(b[i]);
        if (a_ends || b_ends)
            return a_ends && b_ends;
        if (fold(a[i]) != fold(b[i]))
            return 0;
    }
    return 0;
}

int zell_http_starts_with(const char *text, const char *prefix)
{
    if (text == nullptr || prefix == nullptr)
        return 0;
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
        if (negative && !(*text >= '0' && *text <= '9'))
            return 0;
    } else if (!(*text >= '0' && *text <= '9')) {
        return 0;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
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

int zell_http_parse_hex(const char *text, int32_t *out)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    if (hex_digit_value(*text) < 0)
        return 0;
    int64_t value = 0;
    for (; hex_digit_value(*text) >= 0; text++) {
        value = value * 16 + hex_digit_value(*text);
        if (value > INT32_MAX)
            return 0;
    }
    *out = (int32_t)value;
    return 1;
}

void zell_http_copy_cut(char *dest, int capacity, const char *text)
{
    int i = 0;
    for (; text != nullptr && text[i] != '\0' && i < capacity - 1; i++)
        dest[i] = text[i];
    dest[i] = '\0';
}

void zell_http_copy_word(char *dest, int capacity, const char *text)
{
    int i = 0;
    for (; text != nullptr && text[i] != '\0' && !zell_http_is_blank(text[i]) && i < capacity - 1; i++)
        dest[i] = text[i];
    dest[i] = '\0';
}

void zell_http_base64_append(zell_fixed_string *dest, const char *bytes, int count)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes);
    for (int i = 0; i < count; i += 3) {
        int remaining = count - i;
        uint32_t group = (uint32_t)in[i] << 16;
        if (remaining > 1)
            group |= (uint32_t)in[i + 1] << 8;
        if (remaining > 2)
            group |= in[i + 2];
        dest->append_char(alphabet[(group >> 18) & 63]);
        dest->append_char(alphabet[(group >> 12) & 63]);
        dest->append_char(remaining > 1 ? alphabet[(group >> 6) & 63] : '=');
        dest->append_char(remaining > 2 ? alphabet[group & 63] : '=');
    }
}
