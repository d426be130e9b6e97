#ifndef ZELL_LOCK_FILE_H
#define ZELL_LOCK_FILE_H

// An advisory lock between processes on a file. The lock lives in the
// returned descriptor; record locks belong to the process, so a second take
// in the same process does not fail. On failure (-1) errno says why:
// EWOULDBLOCK when another process holds the lock, otherwise the reason the
// file could not be opened.
int zell_lock_file_take(const char *path);
int zell_lock_file_release(int fd);

#endif
