/*
 * Decodes one UTF-8 character per call from a NUL-terminated string, so a caller walks a string by
 * feeding each returned position back in until it gets null. Continuation bytes are recognised by
 * their top two bits, and the lead byte sets how many of them are folded into the value.
 */
#include "zell_utf8.h"

#include "zell_debug_log.h"

static int is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

const char *zell_utf8_next_code_point(const char *position, uint32_t *code_point)
{
    if (position == nullptr || code_point == nullptr) {
        zell_debug_message("Error in zell_utf8_next_code_point(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return nullptr;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(position);
    unsigned char b = *p;
    if (b == 0)
        return nullptr;
    // An ASCII byte decodes to itself and a stray continuation byte keeps only its payload, e.g.
    // 0xA9 gives 0xA9 & 0x3F = 0x29; either way the position moves by exactly one byte.
    if (b < 0x80 || is_continuation(b)) {
        *code_point = b < 0x80 ? b : (b & 0x3Fu);
        return position + 1;
    }
    if (b >= 0xF8) {
        *code_point = '.';
        return position + 1;
    }
    int continuations;
    uint32_t value;
    if (b < 0xE0) {
        continuations = 1;
        value = b & 0x1Fu;
    } else if (b < 0xF0) {
        continuations = 2;
        value = b & 0x0Fu;
    } else {
        continuations = 3;
        value = b & 0x07u;
    }
    p++;
    // The loop stops early at any non-continuation byte, the NUL included, so the returned
    // position never passes the terminator; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and
    // advances two bytes.
    for (int i = 0; i < continuations && is_continuation(*p); i++, p++)
        value = (value << 6) | (*p & 0x3Fu);
    *code_point = value;
    return reinterpret_cast<const char *>(p);
}
