/*
 * Hands out fixed-size objects from a singly linked free list, refilled in blocks from
 * zell_bulk_allocate whenever it runs dry.
 */
#include "zell_object_pool.h"

#include "zell_bulk_allocate.h"
#include "zell_debug_log.h"

#include <stdlib.h>

// The fields in order: an empty free list, the type name, the block size in bytes and the object
// size in bytes.
zell_object_pool zell_extra_desc_pool = {nullptr, "struct extra_desc", 0x10000, 48};

namespace {

// The pool forgets its free list at exit; the memory stays until the process ends.
void forget_extra_desc_pool()
{
    zell_extra_desc_pool.free_list = nullptr;
    zell_extra_desc_pool.type_name = nullptr;
}

struct extra_desc_pool_exit_hook {
    // Built during static initialisation, so the exit handler is registered before main runs.
    extra_desc_pool_exit_hook() { atexit(forget_extra_desc_pool); }
} exit_hook;

} // namespace

void *zell_object_pool::allocate_object()
{
    if (free_list == nullptr)
        free_list = zell_bulk_allocate(object_size, type_name, block_bytes);
    void *object = free_list;
    free_list = *(void **)object;
    return object;
}

void zell_object_pool::free_object(void *object)
{
    if (object == nullptr) {
        zell_debug_message("Error in zell_object_pool::free_object(), NULL object.", ZELL_MSG_USAGE);
        return;
    }
    *(void **)object = free_list;
    free_list = object;
}
