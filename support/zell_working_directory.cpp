#include "zell_working_directory.h"

#include "zell_debug_log.h"

#include <unistd.h>

// A null buffer would make the system allocate one; callers here always own theirs.
char *zell_getcwd(char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        zell_debug_message("Error in zell_getcwd(), NULL buffer.", ZELL_MSG_USAGE);
        return nullptr;
    }
    return getcwd(buffer, size);
}

int zell_chdir(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_chdir(), NULL path.", ZELL_MSG_USAGE);
        return -1;
    }
    return chdir(path);
}
