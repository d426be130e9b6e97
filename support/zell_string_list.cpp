/*
 * Grows an append-only list of borrowed text pointers. init points items at the 64 inline slots,
 * append doubles into heap storage when the list is full, and release frees only heap storage.
 */
#include "zell_string_list.h"

#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"

void zell_string_list::init()
{
    items = inline_items;
    capacity = ZELL_STRING_LIST_INLINE;
    count = 0;
}

int zell_string_list::append(const char *text)
{
    // When the list is full, 64 slots become 128, then 256. The inline array is never freed.
    if (count >= capacity) {
        int32_t grown = capacity * 2;
        const char **larger = static_cast<const char **>(malloc(sizeof(*larger) * grown));
        if (larger == nullptr) {
            zell_debug_message("Error in zell_string_list::append(), out of memory.",
                               ZELL_MSG_RESOURCE);
            return 0;
        }
        memcpy(larger, items, sizeof(*larger) * count);
        if (items != inline_items)
            free(items);
        items = larger;
        capacity = grown;
    }
    items[count++] = text;
    return 1;
}

void zell_string_list::release()
{
    if (items != inline_items)
        free(items);
    items = nullptr;
}
