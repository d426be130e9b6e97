/*
 * Checks the block allocator, which carves one block into objects linked through their first
 * pointer-sized bytes. It also checks the pool that hands those objects out, refills from a new
 * block when empty and reuses a freed object first. Running totals of bytes and blocks, read
 * before and after each call, show what each step allocated.
 */
#include "zell_bulk_allocate.h"
#include "zell_object_pool.h"

#include "skiff_log_capture.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>

namespace {

// Walks the chain by reading each object's first pointer as the next one, counting objects and
// checking that neighbours sit one stride apart.
int chain_length(void *first, int32_t expected_stride)
{
    int length = 0;
    for (char *object = (char *)first; object != nullptr; object = *(char **)object) {
        char *next = *(char **)object;
        if (next != nullptr) {
            EXPECT_EQ(expected_stride, next - object);
        }
        length++;
    }
    return length;
}

} // namespace

TEST(ZellBulkAllocate, CarvesBlocksIntoChainedObjects)
{
    // Sizes round up to a multiple of 8, with 8 as the smallest. So 48 fits 1365 times in 65536
    // bytes, 0 and -5 become 8 for eight objects in 64 bytes, and 9 becomes 16 for four. 100
    // becomes 104 and still yields one object although the block asks for only 50.
    struct { int32_t object_size; int32_t block_bytes; int32_t stride; int objects; } cases[] = {
        {48, 65536, 48, 1365}, {0, 64, 8, 8}, {-5, 64, 8, 8}, {9, 64, 16, 4}, {100, 50, 104, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object_size);
        skiff_log_capture log(3);
        uint32_t bytes_before = 0, blocks_before = 0, bytes_after = 0, blocks_after = 0;
        zell_bulk_allocate_totals(&bytes_before, &blocks_before);
        void *first = zell_bulk_allocate(c.object_size, "struct test", c.block_bytes);
        zell_bulk_allocate_totals(&bytes_after, &blocks_after);
        EXPECT_EQ(0u, (uintptr_t)first % 8);
        EXPECT_EQ(c.objects, chain_length(first, c.stride));
        EXPECT_EQ((uint32_t)(c.objects * c.stride), bytes_after - bytes_before);
        EXPECT_EQ(1u, blocks_after - blocks_before);
        char expected[128];
        snprintf(expected, sizeof expected, "Allocating %6d objects of size %6d (%9d bytes), type 'struct test'\n",
                 c.objects, c.stride, c.objects * c.stride);
        EXPECT_TRUE(log.contains(expected)) << log.text();
    }
    zell_bulk_allocate_totals(nullptr, nullptr);
}

TEST(ZellObjectPool, RefillsWhenDryAndReusesFreedObjects)
{
    zell_object_pool pool = {nullptr, "struct pool test", 256, 24};
    uint32_t blocks_before = 0, blocks_after = 0;
    zell_bulk_allocate_totals(nullptr, &blocks_before);
    std::set<void *> seen;
    for (int i = 0; i < 10; i++)
        seen.insert(pool.allocate_object());
    zell_bulk_allocate_totals(nullptr, &blocks_after);
    EXPECT_EQ(10u, seen.size());
    EXPECT_EQ(1u, blocks_after - blocks_before);

    // A 256-byte block holds ten 24-byte objects, so this eleventh allocation pulls a second
    // block.
    void *last = pool.allocate_object();
    zell_bulk_allocate_totals(nullptr, &blocks_after);
    EXPECT_EQ(2u, blocks_after - blocks_before);
    pool.free_object(last);
    EXPECT_EQ(last, pool.allocate_object());
    pool.free_object(nullptr);
}

TEST(ZellObjectPool, ExtraDescPoolIsSetUp)
{
    EXPECT_STREQ("struct extra_desc", zell_extra_desc_pool.type_name);
    EXPECT_EQ(65536, zell_extra_desc_pool.block_bytes);
    EXPECT_EQ(48, zell_extra_desc_pool.object_size);
}
