#ifndef ZELL_VOID_POINTER_HASH_TABLE_H
#define ZELL_VOID_POINTER_HASH_TABLE_H

#include <stdint.h>

typedef uint32_t (*zell_thing_hash_function)(const void *thing);
typedef uint32_t (*zell_key_hash_function)(const void *key);
typedef int (*zell_key_match_function)(const void *thing, const void *key);

struct VoidPointerHashTableNode {
    uint32_t hash;
    void *thing;
    VoidPointerHashTableNode *next;
};

// Chained hash table of pointers to things its caller owns. For a thing with
// a given key, thing_hash(thing) must equal key_hash(key), and the key must
// not change while the thing is stored. Equal keys may be stored twice; the
// same thing pointer may not.
class VoidPointerHashTable {
public:
    VoidPointerHashTableNode **buckets;
    uint32_t capacity;
    uint32_t mask;
    uint32_t count;
    zell_thing_hash_function thing_hash;
    zell_key_hash_function key_hash;
    zell_key_match_function key_match;

    VoidPointerHashTable(zell_thing_hash_function thing_hash, zell_key_hash_function key_hash,
                         zell_key_match_function key_match);
    ~VoidPointerHashTable();
    VoidPointerHashTable(const VoidPointerHashTable &) = delete;
    VoidPointerHashTable &operator=(const VoidPointerHashTable &) = delete;

    void add(void *thing);
    void *find(const void *key) const;
    int remove(void *thing);
    void clear();
    void expand_hash_table();
};

#endif
