#ifndef ZELL_STRING_LIST_H
#define ZELL_STRING_LIST_H

#include <stdint.h>

enum { ZELL_STRING_LIST_INLINE = 64 };

// Append-only array of text pointers; the texts stay the caller's. The first
// 64 entries live inside the object, then the storage moves to the heap.
// Readers use count and items[0 .. count - 1] directly.
struct zell_string_list {
    const char *inline_items[ZELL_STRING_LIST_INLINE];
    const char **items;
    int32_t capacity;
    int32_t count;

    void init();
    // 1 when stored; 0 when larger storage could not be had (nothing changes).
    int append(const char *text);
    void release();
};

#endif
