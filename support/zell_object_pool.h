#ifndef ZELL_OBJECT_POOL_H
#define ZELL_OBJECT_POOL_H

#include <stdint.h>

// Typed free-list pool over zell_bulk_allocate. Objects are handed out
// uninitialised and never given back to the system; a free object's first
// 8 bytes link it to the next free one.
struct zell_object_pool {
    void *free_list;
    const char *type_name;
    int32_t block_bytes;
    int32_t object_size;

    void *allocate_object();
    void free_object(void *object);
};

// The pool of the text-record files' extra descriptions.
extern zell_object_pool zell_extra_desc_pool;

#endif
