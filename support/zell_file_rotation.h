#ifndef ZELL_FILE_ROTATION_H
#define ZELL_FILE_ROTATION_H

#include <stdint.h>

// Renames the file at path to old_path (replacing a file there) when it is
// larger than limit bytes, so that a file appended to on every run stays
// bounded while its last generation is kept. 1 when renamed; 0 when the file
// is missing, not a regular file, within the limit, or the rename failed.
int zell_rotate_file_over(const char *path, const char *old_path, int64_t limit);

#endif
