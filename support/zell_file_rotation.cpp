/*
 * Renames path to old_path once stat reports it larger than limit bytes; a file of exactly limit
 * bytes stays.
 */
#include "zell_file_rotation.h"

#include <stdio.h>
#include <sys/stat.h>

int zell_rotate_file_over(const char *path, const char *old_path, int64_t limit)
{
    if (path == nullptr || old_path == nullptr)
        return 0;
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= limit)
        return 0;
    return rename(path, old_path) == 0 ? 1 : 0;
}
