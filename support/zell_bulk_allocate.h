#ifndef ZELL_BULK_ALLOCATE_H
#define ZELL_BULK_ALLOCATE_H

#include <stdint.h>

// Carves one block into objects of a multiple of 8 bytes, chained through
// their first 8 bytes, and returns the first. Never returns null: when not
// even one object can be had the process ends with status 1.
void *zell_bulk_allocate(int32_t object_size, const char *type_name, int32_t block_bytes);

// Process-wide totals of bytes and blocks obtained; a null place is skipped.
void zell_bulk_allocate_totals(uint32_t *bytes, uint32_t *blocks);

#endif
