#ifndef ZELL_WORKING_DIRECTORY_H
#define ZELL_WORKING_DIRECTORY_H

#include <stddef.h>

// The process's current directory into the caller's buffer: the buffer, or
// null when it is too small or the query fails.
char *zell_getcwd(char *buffer, size_t size);
// Changes the current directory: 0 on success, -1 on failure.
int zell_chdir(const char *path);

#endif
