/*
 * Encodes bytes or text as Base64 appended to a fixed string, and decodes Base64 into a byte
 * buffer or a fixed string. Encoding works on three-byte groups of 24 bits. Both decoders share
 * one loop that gathers six bits per character and hands out each completed byte. They differ only
 * in where the byte goes and in how a full destination is judged.
 */
#include "zell_base64.h"

#include <string.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

// A destination whose length is at most this still has room for more.
enum { LAST_ROOMY_LENGTH = ZELL_FIXED_STRING_CAPACITY - 2 };

// A character's index in this string is its six-bit value; the "=" pad is not part of it.
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet count as "A" (zero bits).
unsigned sextet(char c)
{
    // The null check matters: strchr finds the terminator when asked for '\0', which would give
    // 64, a value outside six bits.
    const char *found = c != '\0' ? strchr(ALPHABET, c) : nullptr;
    return found != nullptr ? (unsigned)(found - ALPHABET) : 0;
}

void append_if_room(zell_fixed_string *dest, char c)
{
    // Appending only at a length of at most capacity - 2 leaves the length at most capacity - 1.
    // Later characters are dropped instead of written past the end.
    if (dest->length <= LAST_ROOMY_LENGTH)
        dest->append_char(c);
}

int has_room(const zell_fixed_string *dest)
{
    return dest->length <= LAST_ROOMY_LENGTH ? 1 : 0;
}

int null_dest(const zell_fixed_string *dest, const char *function)
{
    if (dest != nullptr)
        return 0;
    zell_fixed_string message;
    message.printf("Error in %s(), NULL dest.", function);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
    return 1;
}

// Feeds the six bits of each character up to the end or the first "=" to
// emit, one byte at a time. Emit returns 0 when its destination is full;
// the result is then 0 when characters other than "=" remain, else 1.
template <typename Emit>
int decode_each_byte(const char *text, Emit emit)
{
    unsigned bits = 0;
    int bit_count = 0;
    for (const char *p = text; *p != '\0' && *p != '='; p++) {
        bits = (bits << 6) | sextet(*p);
        bit_count += 6;
        if (bit_count < 8)
            continue;
        bit_count -= 8;
        unsigned char byte = (unsigned char)(bits >> bit_count);
        // Only the bits not yet emitted stay, at most four of them, so the next shift by six never
        // overflows.
        bits &= (1u << bit_count) - 1;
        // A full destination still counts as a fit when this was the last character before the end
        // or "=". With capacity 3, "QUJD" fills the buffer at "D" and fits. With capacity 2, the
        // buffer fills at "J" while "D" still follows, so the result is 0.
        if (!emit(byte))
            return p[1] == '\0' || p[1] == '=';
    }
    // Leftover bits, fewer than eight, from a trailing partial character are dropped.
    return 1;
}

}  // namespace

int zell_base64_encode(zell_fixed_string *dest, const void *bytes, int count)
{
    if (null_dest(dest, "zell_base64_encode") || bytes == nullptr)
        return 0;
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    for (int i = 0; i < count; i += 3) {
        int left = count - i;
        // Missing bytes count as zero bits. For example, the single byte 0x4D gives group
        // 0x4D0000, whose sextets 19 and 16 are "T" and "Q", followed by two pads: "TQ==".
        unsigned group = (unsigned)in[i] << 16;
        if (left > 1)
            group |= (unsigned)in[i + 1] << 8;
        if (left > 2)
            group |= in[i + 2];
        append_if_room(dest, ALPHABET[(group >> 18) & 63]);
        append_if_room(dest, ALPHABET[(group >> 12) & 63]);
        append_if_room(dest, left > 1 ? ALPHABET[(group >> 6) & 63] : '=');
        append_if_room(dest, left > 2 ? ALPHABET[group & 63] : '=');
    }
    return has_room(dest);
}

int zell_base64_encode_text(zell_fixed_string *dest, const char *text)
{
    if (text == nullptr)
        return 0;
    return zell_base64_encode(dest, text, (int)strlen(text));
}

int zell_base64_decode(unsigned char *buffer, int capacity, const char *text)
{
    if (text == nullptr || text[0] == '\0' || capacity <= 0)
        return 0;
    if (buffer == nullptr) {
        zell_debug_message("Error in zell_base64_decode(), NULL buffer.", ZELL_MSG_USAGE);
        return 0;
    }
    int stored = 0;
    int fitted = decode_each_byte(text, [&](unsigned char byte) {
        buffer[stored++] = byte;
        return stored < capacity ? 1 : 0;
    });
    return fitted ? stored : 0;
}

int zell_base64_decode_text(zell_fixed_string *dest, const char *text)
{
    if (null_dest(dest, "zell_base64_decode_text") || text == nullptr)
        return 0;
    // This emitter never reports full, so the loop's result goes unused and room is judged from
    // dest afterwards.
    decode_each_byte(text, [&](unsigned char byte) {
        append_if_room(dest, (char)byte);
        return 1;
    });
    return has_room(dest);
}
