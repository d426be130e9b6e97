/*
 * Checks VoidPointerHashTable, which chains caller-owned things into buckets chosen by hash &
 * mask. The table takes three callbacks: one hashes a stored thing, one hashes a bare key, and one
 * tells whether a thing matches a key. The first two must agree for find to reach the bucket that
 * add used. Tests cover growth, duplicate pointers, crowded buckets, clearing and null arguments,
 * then compare a long random run with std::unordered_multimap.
 */
#include "zell_void_pointer_hash_table.h"

#include "skiff_log_capture.h"
#include "zell_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct keyed_thing {
    int key;
    int id;
};

// Hashes the int's bytes, the same bytes thing_hash takes from the stored key, so a thing and its
// key land in one bucket.
uint32_t key_hash(const void *key)
{
    return zell_hash_bytes(key, sizeof(int));
}

uint32_t thing_hash(const void *thing)
{
    return key_hash(&((const keyed_thing *)thing)->key);
}

// Nonzero when the thing's key equals the int that key points at.
int key_match(const void *thing, const void *key)
{
    return ((const keyed_thing *)thing)->key == *(const int *)key;
}

// Every key lands in one bucket, to crowd it.
uint32_t same_hash(const void *)
{
    return 7;
}

// Counts the nodes hanging from one bucket by following next links.
int chain_length(const VoidPointerHashTable &table, uint32_t bucket)
{
    int length = 0;
    for (VoidPointerHashTableNode *node = table.buckets[bucket]; node != nullptr; node = node->next)
        length++;
    return length;
}

// Stores things with keys 0 to count - 1.
void add_numbered(VoidPointerHashTable &table, std::vector<keyed_thing> &things, int count)
{
    for (int i = 0; i < count; i++) {
        things[i] = {i, i};
        table.add(&things[i]);
    }
}

} // namespace

TEST(VoidPointerHashTable, GrowsOnTheHundredThirtiethAddAndRebucketsByStoredHash)
{
    std::vector<keyed_thing> things(200);
    VoidPointerHashTable table(thing_hash, key_hash, key_match);
    EXPECT_EQ(256u, table.capacity);
    EXPECT_EQ(255u, table.mask);
    // Keys are i * 31 to spread the things over buckets. Capacity stays 256 through the 129th add
    // and doubles to 512 on the 130th, with mask following as capacity - 1.
    for (int i = 0; i < 130; i++) {
        things[i] = {i * 31, i};
        table.add(&things[i]);
        EXPECT_EQ(i < 129 ? 256u : 512u, table.capacity) << "after add " << i + 1;
    }
    EXPECT_EQ(511u, table.mask);
    EXPECT_EQ(130u, table.count);
    // After growth every node must sit in bucket hash & mask and still hold the hash thing_hash
    // gave it.
    for (uint32_t bucket = 0; bucket < table.capacity; bucket++) {
        for (VoidPointerHashTableNode *node = table.buckets[bucket]; node != nullptr; node = node->next) {
            EXPECT_EQ(bucket, node->hash & table.mask);
            EXPECT_EQ(thing_hash(node->thing), node->hash);
        }
    }
    for (int i = 0; i < 130; i++)
        EXPECT_EQ(&things[i], table.find(&things[i].key));
}

TEST(VoidPointerHashTable, RefusesTheSameThingTwiceButKeepsEqualKeys)
{
    skiff_log_capture log(1);
    keyed_thing first = {5, 1};
    keyed_thing second = {5, 2};
    VoidPointerHashTable table(thing_hash, key_hash, key_match);
    table.add(&first);
    // Adding the same pointer again is refused with an error and leaves count at 1; a different
    // thing with an equal key is kept alongside it.
    table.add(&first);
    EXPECT_EQ(1u, table.count);
    EXPECT_TRUE(log.contains("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.\n"));

    table.add(&second);
    EXPECT_EQ(2u, table.count);
    // With two things under key 5, find yields the one added last here; removing it uncovers the
    // earlier one.
    EXPECT_EQ(&second, table.find(&second.key));
    EXPECT_EQ(1, table.remove(&second));
    EXPECT_EQ(&first, table.find(&first.key));
    // remove returns 1 when that exact pointer was stored and 0 otherwise, even when another thing
    // shares its key.
    EXPECT_EQ(0, table.remove(&second));
    EXPECT_EQ(1u, table.count);
    table.add(&second);
    EXPECT_EQ(1, table.remove(&first));
    EXPECT_EQ(&second, table.find(&first.key));
}

TEST(VoidPointerHashTable, ReportsACrowdedBucketAboveFiftyNodes)
{
    skiff_log_capture log(1);
    std::vector<keyed_thing> things(52);
    VoidPointerHashTable table(same_hash, same_hash, key_match);
    // 51 things share bucket 7 without a report; the 52nd add finds 51 already there, logs that
    // count, and still adds itself.
    add_numbered(table, things, 51);
    EXPECT_FALSE(log.contains("things in bucket"));
    things[51] = {51, 51};
    table.add(&things[51]);
    EXPECT_TRUE(log.contains("Error in VoidPointerHashTable::add(), found 51 things in bucket 7.\n"));
    EXPECT_EQ(52, chain_length(table, 7));
    EXPECT_EQ(&things[51], table.find(&things[51].key));
}

TEST(VoidPointerHashTable, ClearKeepsBucketsAndNullArgumentsAreRefused)
{
    skiff_log_capture log(1);
    std::vector<keyed_thing> things(300);
    VoidPointerHashTable table(thing_hash, key_hash, key_match);
    add_numbered(table, things, 300);
    // clear drops every node but keeps the grown capacity, 1024 after 300 adds.
    table.clear();
    EXPECT_EQ(0u, table.count);
    EXPECT_EQ(1024u, table.capacity);
    EXPECT_EQ(nullptr, table.find(&things[3].key));
    // A null thing or key is refused: nothing is stored, find gives null and remove gives 0.
    table.add(nullptr);
    EXPECT_EQ(nullptr, table.find(nullptr));
    EXPECT_EQ(0, table.remove(nullptr));
    EXPECT_EQ(0u, table.count);
    EXPECT_TRUE(log.contains("Error in VoidPointerHashTable::add(), NULL thing."));

    // Without a thing hash the table stores nothing, so find and remove both come back empty.
    VoidPointerHashTable broken(nullptr, key_hash, key_match);
    broken.add(&things[0]);
    EXPECT_EQ(nullptr, broken.find(&things[0].key));
    EXPECT_EQ(0, broken.remove(&things[0]));
    EXPECT_EQ(0u, broken.count);
}

TEST(VoidPointerHashTable, AgreesWithUnorderedMultimapOverRandomOperations)
{
    skiff_log_capture log(0);
    const int thing_count = 3000;
    std::vector<keyed_thing> things(thing_count);
    std::vector<bool> stored(thing_count, false);
    std::mt19937 random(12345);
    // Keys fall in 0..699 while lookups use 0..799, so about an eighth of searches target keys
    // that were never stored.
    for (int i = 0; i < thing_count; i++)
        things[i] = {(int)(random() % 700), i};

    std::unordered_multimap<int, keyed_thing *> model;
    VoidPointerHashTable table(thing_hash, key_hash, key_match);
    for (int step = 0; step < 40000; step++) {
        int i = (int)(random() % thing_count);
        switch (random() % 3) {
        case 0:
            table.add(&things[i]);
            if (!stored[i])
                model.emplace(things[i].key, &things[i]);
            stored[i] = true;
            break;
        case 1: {
            EXPECT_EQ(stored[i] ? 1 : 0, table.remove(&things[i]));
            auto range = model.equal_range(things[i].key);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == &things[i]) {
                    model.erase(it);
                    break;
                }
            }
            stored[i] = false;
            break;
        }
        default: {
            int key = (int)(random() % 800);
            keyed_thing *found = (keyed_thing *)table.find(&key);
            // With several things per key, find may return any of them, so the check only demands
            // the right key and a thing that is currently stored.
            if (model.count(key) == 0) {
                ASSERT_EQ(nullptr, found) << "key " << key;
            } else {
                ASSERT_NE(nullptr, found) << "key " << key;
                EXPECT_EQ(key, found->key);
                EXPECT_TRUE(stored[found->id]);
            }
        }
        }
        // After every step the table's count must equal the model's size, which catches any lost
        // or doubled node.
        ASSERT_EQ(model.size(), table.count);
    }
    // 40000 steps over up to 3000 things must have grown the table past its starting 256 buckets.
    EXPECT_GT(table.capacity, 256u);
}
