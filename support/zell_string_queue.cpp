/*
 * Keeps text pointers in a 1-based binary min-heap ordered by the caller's compare. push places a
 * text at the end and moves it up past larger parents; pop takes the root and sinks the last text
 * down. init must run first, because push refuses a queue without storage.
 */
#include "zell_string_queue.h"

#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"

namespace {

enum { INITIAL_CAPACITY = 254 };

const char **allocate_slots(int32_t capacity)
{
    // Index 0 is unused and one spare slot stays beyond capacity.
    const char **slots = static_cast<const char **>(malloc(sizeof(*slots) * (capacity + 2)));
    if (slots == nullptr)
        zell_debug_message("Error in zell_string_queue, out of memory.", ZELL_MSG_RESOURCE);
    return slots;
}

void swap_items(const char **items, int32_t a, int32_t b)
{
    const char *held = items[a];
    items[a] = items[b];
    items[b] = held;
}

}  // namespace

int zell_string_queue::init(zell_string_compare compare_function)
{
    items = nullptr;
    capacity = 0;
    count = 0;
    compare = compare_function;
    if (compare_function == nullptr) {
        zell_debug_message("Error in zell_string_queue::init(), NULL compare.", ZELL_MSG_USAGE);
        return 0;
    }
    items = allocate_slots(INITIAL_CAPACITY);
    if (items == nullptr)
        return 0;
    capacity = INITIAL_CAPACITY;
    return 1;
}

int zell_string_queue::push(const char *text)
{
    if (text == nullptr)
        return 1;
    if (items == nullptr) {
        zell_debug_message("Error in zell_string_queue::push(), queue not set up.", ZELL_MSG_USAGE);
        return 0;
    }
    // Slot i's parent is i / 2. Growing when count + 1 reaches capacity keeps every used index
    // below capacity, so 254 slots hold 253 texts before growing to 510.
    int32_t i = count + 1;
    if (i >= capacity) {
        int32_t grown = 2 * capacity + 2;
        const char **larger = allocate_slots(grown);
        if (larger == nullptr)
            return 0;
        if (count > 0)
            memcpy(larger + 1, items + 1, sizeof(*larger) * count);
        free(items);
        items = larger;
        capacity = grown;
    }
    count = i;
    items[i] = text;
    while (i / 2 > 0 && compare(items[i], items[i / 2]) < 0) {
        swap_items(items, i, i / 2);
        i /= 2;
    }
    return 1;
}

const char *zell_string_queue::pop()
{
    if (count < 1)
        return nullptr;
    const char *result = items[1];
    // The last text fills the root, then sinks toward the smaller child until no child compares
    // lower. Ties stop it, so equal texts leave in no set order.
    items[1] = items[count];
    int32_t last = count - 1;
    int32_t p = 1;
    for (;;) {
        int32_t c = 2 * p;
        if (c > last)
            break;
        if (c + 1 <= last && compare(items[c], items[c + 1]) > 0)
            c++;
        if (compare(items[c], items[p]) >= 0)
            break;
        swap_items(items, c, p);
        p = c;
    }
    count = last;
    return result;
}

void zell_string_queue::release()
{
    free(items);
    items = nullptr;
}
