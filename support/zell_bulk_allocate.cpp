#include "zell_bulk_allocate.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

#include <stdlib.h>

static uint32_t bytes_total;
static uint32_t blocks_total;

static void count_block(int64_t bytes)
{
    bytes_total += (uint32_t)bytes;
    blocks_total += 1;
}

static void report(const char *format, int64_t n, int64_t stride, int64_t total, const char *type_name,
                   uint32_t category)
{
    zell_fixed_string message;
    message.printf(format, (long long)n, (long long)stride, (long long)total,
                   type_name != nullptr ? type_name : "(null)");
    zell_debug_message(message.text, category);
}

// Sizes are worked in 64 bits so that an object size near the 32-bit limit
// cannot wrap into a small block.
void *zell_bulk_allocate(int32_t object_size, const char *type_name, int32_t block_bytes)
{
    int64_t words = ((int64_t)object_size + 7) / 8;
    int64_t stride = words <= 0 ? 8 : 8 * words;
    int64_t n = block_bytes / stride;
    if (n <= 0)
        n = 1;
    int64_t total = n * stride;
    report("Allocating %6lld objects of size %6lld (%9lld bytes), type '%s'", n, stride, total, type_name,
           ZELL_MSG_VERBOSE);

    char *block = (char *)malloc((size_t)total);
    if (block != nullptr) {
        count_block(total);
        for (int64_t i = 0; i + 1 < n; i++)
            *(void **)(block + i * stride) = block + (i + 1) * stride;
        *(void **)(block + (n - 1) * stride) = nullptr;
        return block;
    }

    report("Error in zell_bulk_allocate(), malloc failed for %6lld objects of size %6lld (%9lld bytes), "
           "type '%s'.  Trying single object.",
           n, stride, total, type_name, ZELL_MSG_RESOURCE);
    void *single = malloc((size_t)stride);
    if (single != nullptr) {
        count_block(stride);
        *(void **)single = nullptr;
        return single;
    }
    report("Error in zell_bulk_allocate(), malloc failed for %6lld objects of size %6lld (%9lld bytes), "
           "type '%s'.  Failing and exiting.",
           1, stride, stride, type_name, ZELL_MSG_RESOURCE);
    exit(1);
}

void zell_bulk_allocate_totals(uint32_t *bytes, uint32_t *blocks)
{
    if (bytes != nullptr)
        *bytes = bytes_total;
    if (blocks != nullptr)
        *blocks = blocks_total;
}
