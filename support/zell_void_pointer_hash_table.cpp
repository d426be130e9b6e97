/*
 * Stores caller-owned pointers in a power-of-two array of singly linked chains, picking a bucket
 * by masking a hash with capacity minus one. Each node keeps the hash computed by thing_hash when
 * it was added, so expand_hash_table can redistribute nodes without hashing again. add inserts at
 * a chain head after a duplicate-pointer check, find walks one chain using key_hash and key_match,
 * and remove matches by pointer identity only. The bucket array doubles when more things are
 * stored than half the bucket count.
 */
#include "zell_void_pointer_hash_table.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

#include <stdlib.h>

// initial_capacity must stay a power of two because buckets are chosen by masking; crowded_bucket
// is the chain length past which add logs a warning, though the thing is still added.
enum { initial_capacity = 256, crowded_bucket = 50 };

VoidPointerHashTable::VoidPointerHashTable(zell_thing_hash_function thing_hash_in,
                                           zell_key_hash_function key_hash_in,
                                           zell_key_match_function key_match_in)
    : buckets(nullptr), capacity(0), mask(0), count(0), thing_hash(thing_hash_in), key_hash(key_hash_in),
      key_match(key_match_in)
{
    // Without its three functions the table stays without buckets and refuses every add.
    if (thing_hash == nullptr || key_hash == nullptr || key_match == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable(), NULL function passed in.", ZELL_MSG_USAGE);
        return;
    }
    // calloc leaves every bucket a null chain head, which is how an empty chain is recognised
    // everywhere.
    buckets = (VoidPointerHashTableNode **)calloc(initial_capacity, sizeof *buckets);
    if (buckets == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable(), initial table alloc failed.", ZELL_MSG_RESOURCE);
        return;
    }
    capacity = initial_capacity;
    mask = initial_capacity - 1;
}

VoidPointerHashTable::~VoidPointerHashTable()
{
    // clear frees only the nodes; the things they point to belong to the caller and are left
    // alone.
    clear();
    free(buckets);
    buckets = nullptr;
    capacity = 0;
    mask = 0;
    thing_hash = nullptr;
    key_hash = nullptr;
    key_match = nullptr;
}

void VoidPointerHashTable::add(void *thing)
{
    if (thing == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable::add(), NULL thing.", ZELL_MSG_USAGE);
        return;
    }
    if (buckets == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable::add(), table has no buckets.", ZELL_MSG_RESOURCE);
        return;
    }
    // Growth is checked before inserting: with 256 buckets, adds continue until count reaches 129,
    // and the next add sees 129 > 128 and doubles to 512. If expansion fails, the thing still goes
    // into the old, fuller table.
    if (count > capacity / 2)
        expand_hash_table();

    uint32_t hash = thing_hash(thing);
    uint32_t bucket = hash & mask;
    int chain_length = 0;
    // The walk doubles as the duplicate check, comparing pointers rather than keys, and counts the
    // chain length for the crowding warning.
    for (VoidPointerHashTableNode *node = buckets[bucket]; node != nullptr; node = node->next) {
        if (node->thing == thing) {
            zell_debug_message("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.",
                               ZELL_MSG_USAGE);
            return;
        }
        chain_length++;
    }
    if (chain_length > crowded_bucket) {
        zell_fixed_string message;
        message.printf("Error in VoidPointerHashTable::add(), found %d things in bucket %u.", chain_length, bucket);
        zell_debug_message(message.text, ZELL_MSG_HASH_BUCKET);
    }

    VoidPointerHashTableNode *node = (VoidPointerHashTableNode *)malloc(sizeof *node);
    if (node == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable::add(), unable to allocate node.", ZELL_MSG_RESOURCE);
        return;
    }
    node->hash = hash;
    node->thing = thing;
    // New nodes go in at the chain head, so the insert itself costs the same however long the
    // chain is.
    node->next = buckets[bucket];
    buckets[bucket] = node;
    count++;
}

void *VoidPointerHashTable::find(const void *key) const
{
    if (key == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable::find(), NULL key.", ZELL_MSG_USAGE);
        return nullptr;
    }
    if (buckets == nullptr)
        return nullptr;
    // Only the bucket of key_hash(key) is searched, and the first node in chain order whose thing
    // matches the key is returned.
    for (VoidPointerHashTableNode *node = buckets[key_hash(key) & mask]; node != nullptr; node = node->next) {
        if (key_match(node->thing, key))
            return node->thing;
    }
    return nullptr;
}

int VoidPointerHashTable::remove(void *thing)
{
    if (thing == nullptr) {
        zell_debug_message("Error in VoidPointerHashTable::remove(), NULL thing.", ZELL_MSG_USAGE);
        return 0;
    }
    if (buckets == nullptr)
        return 0;
    // link holds the address of the pointer that refers to the current node, so unlinking the head
    // and unlinking a node further down are the same single store.
    VoidPointerHashTableNode **link = &buckets[thing_hash(thing) & mask];
    for (; *link != nullptr; link = &(*link)->next) {
        VoidPointerHashTableNode *node = *link;
        if (node->thing == thing) {
            *link = node->next;
            free(node);
            count--;
            return 1;
        }
    }
    return 0;
}

void VoidPointerHashTable::clear()
{
    // Testing buckets lets clear, and so the destructor, run on a table whose constructor failed.
    for (uint32_t i = 0; buckets != nullptr && i < capacity; i++) {
        VoidPointerHashTableNode *node = buckets[i];
        while (node != nullptr) {
            VoidPointerHashTableNode *next = node->next;
            free(node);
            node = next;
        }
        buckets[i] = nullptr;
    }
    count = 0;
}

void VoidPointerHashTable::expand_hash_table()
{
    // Computed in 64 bits so that doubling a capacity of 2^31 yields 2^32, which the next check
    // rejects, rather than wrapping to 0.
    uint64_t new_capacity = (uint64_t)capacity * 2;
    VoidPointerHashTableNode **new_buckets = nullptr;
    // A capacity that no longer fits 32 bits counts as a failed allocation.
    if (new_capacity <= UINT32_MAX)
        new_buckets = (VoidPointerHashTableNode **)calloc((size_t)new_capacity, sizeof *new_buckets);
    if (new_buckets == nullptr) {
        zell_fixed_string message;
        message.printf("Error in VoidPointerHashTable::expand_hash_table(), unable to allocate table of size %llu."
                       "  Using old table.",
                       (unsigned long long)new_capacity);
        zell_debug_message(message.text, ZELL_MSG_RUNTIME);
        return;
    }
    // With the capacity doubled, each node lands either at its old index or at that index plus the
    // old capacity, decided by one more hash bit: hash 0x1A5 moves from bucket 0xA5 of 256 to
    // bucket 0x1A5 of 512.
    uint32_t new_mask = (uint32_t)(new_capacity - 1);
    for (uint32_t i = 0; i < capacity; i++) {
        VoidPointerHashTableNode *node = buckets[i];
        while (node != nullptr) {
            VoidPointerHashTableNode *next = node->next;
            uint32_t bucket = node->hash & new_mask;
            node->next = new_buckets[bucket];
            new_buckets[bucket] = node;
            node = next;
        }
    }
    free(buckets);
    buckets = new_buckets;
    capacity = (uint32_t)new_capacity;
    mask = new_mask;
}
