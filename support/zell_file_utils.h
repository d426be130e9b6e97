#ifndef ZELL_FILE_UTILS_H
#define ZELL_FILE_UTILS_H

#include <stdint.h>
#include <sys/types.h>

class zell_fixed_string;

// Facts about one path; symbolic links are followed.
struct zell_file_info {
    int32_t is_directory;
    int32_t is_file;
    int64_t size;
    int64_t modification_time;
};

// Creates every directory along path with mode. The text after the last "/"
// or "\" is taken to be a file name and is not created. On failure the
// directory that could not be made is appended to error_text (may be null).
int zell_recursive_mkdir(const char *path, mode_t mode, zell_fixed_string *error_text);

// Creates path (mode 0700) if needed and proves a file can be made in it; the
// probe file is created anew (never through a link) and removed again. An
// empty path means the working directory.
int zell_create_and_check_writeable_directory(const char *path, zell_fixed_string *error_text);

// 1 when path itself (a link is not followed) is a directory owned by the
// running user that neither group nor others may write: one that nobody else
// can have made or can change. Otherwise 0, and why is appended to reason
// (may be null).
int zell_is_private_directory(const char *path, zell_fixed_string *reason);

int zell_file_exists(const char *path);
int zell_is_directory(const char *path);
int zell_is_regular_file(const char *path);

// Fills info and returns 1 when the path can be examined; else 0, info untouched.
int zell_filename_get_file_info(const char *path, zell_file_info *info);

// Flushes the file or directory at path to the disk (fsync); 1 on success.
int zell_sync_path(const char *path);

// Flushes the directory that holds path, so that a file created or renamed
// there keeps its name after a crash; 1 on success. A path without a "/" is
// taken to be in the working directory.
int zell_sync_parent_directory(const char *path);

#endif
