/*
 * Hashes text or raw bytes from a fixed seed, mixing each byte with an add, shift and xor, then
 * spreading the bits with a final step.
 */
#include "zell_hash.h"

#include "zell_debug_log.h"

static const uint32_t hash_seed = 0x5D3B915D;

static uint32_t mix_byte(uint32_t h, uint8_t b)
{
    h += b;
    h += h << 10;
    h ^= h >> 6;
    return h;
}

static uint32_t finish(uint32_t h)
{
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

uint32_t zell_hash_string(const char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in zell_hash_string(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return 0;
    }
    uint32_t h = hash_seed;
    uint32_t length = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; p++, length++)
        h = mix_byte(h, *p);
    // The length is mixed in afterwards, one byte at a time, lowest byte first.
    for (int shift = 0; shift < 32; shift += 8)
        h = mix_byte(h, (uint8_t)(length >> shift));
    return finish(h);
}

uint32_t zell_hash_bytes(const void *bytes, size_t length)
{
    if (bytes == nullptr && length > 0) {
        zell_debug_message("Error in zell_hash_bytes(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return 0;
    }
    // Here the length is added to the seed instead, so the same bytes hashed as a string and as
    // bytes give different values.
    uint32_t h = hash_seed + (uint32_t)length;
    const uint8_t *p = (const uint8_t *)bytes;
    for (size_t i = 0; i < length; i++)
        h = mix_byte(h, p[i]);
    return finish(h);
}
