#include "zell_bulk_allocate.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

#include <stdlib.h>

static uint32_t bytes_total;
static uint32_t blocks_total;

// Every block stays owned by the allocator for the life of the process: each
// is obtained with a small header that links it to the block before, so the
// memory remains reachable after the pools have forgotten their free lists.
enum { block_header_bytes = 16 };
static void *newest_block;

static char *obtain_block(int64_t bytes)
{
    char *block = (char *)malloc((size_t)(bytes + block_header_bytes));
    if (block == nullptr)
        return nullptr;
    *(void **)block = newest_block;
    newest_block = block;
    bytes_total += (uint32_t)bytes;
    blocks_total += 1;
    return block + block_header_bytes;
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

    char *block = obtain_block(total);
    if (block != nullptr) {
        for (int64_t i = 0; i + 1 < n; i++)
            *(void **)(block + i * stride) = block + (i + 1) * stride;
        *(void **)(block + (n - 1) * stride) = nullptr;
        return block;
    }

    report("Error in zell_bulk_allocate(), malloc failed for %6lld objects of size %6lld (%9lld bytes), "
           "type '%s'.  Trying single object.",
           n, stride, total, type_name, ZELL_MSG_RESOURCE);
    void *single = obtain_block(stride);
    if (single != nullptr) {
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
