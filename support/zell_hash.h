#ifndef ZELL_HASH_H
#define ZELL_HASH_H

#include <stddef.h>
#include <stdint.h>

// One-at-a-time style hashes; the values are part of stored data, so they
// must stay bit-exact.
uint32_t zell_hash_string(const char *text);
uint32_t zell_hash_bytes(const void *bytes, size_t length);

#endif
