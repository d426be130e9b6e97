#ifndef ZELL_STRING_QUEUE_H
#define ZELL_STRING_QUEUE_H

#include <stdint.h>

typedef int (*zell_string_compare)(const char *a, const char *b);

// Priority queue (binary heap, items[1 .. count]) of text pointers; pop hands
// back the text that compares lowest. The texts stay the caller's.
struct zell_string_queue {
    const char **items;
    int32_t capacity;
    int32_t count;
    zell_string_compare compare;

    // 1 when set up; 0 for a null compare or no memory.
    int init(zell_string_compare compare_function);
    // Null texts are ignored; 0 only when larger storage could not be had.
    int push(const char *text);
    const char *pop();
    void release();
};

#endif
