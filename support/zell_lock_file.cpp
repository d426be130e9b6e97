#include "zell_lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "zell_debug_log.h"

int zell_lock_file_take(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_lock_file_take(), NULL path.", ZELL_MSG_USAGE);
        return -1;
    }
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return -1;
    if (lockf(fd, F_TLOCK, 0) != 0) {
        close(fd);
        // Some systems say EACCES here, which open also says for a file
        // that can't be opened; one code keeps the two apart.
        errno = EWOULDBLOCK;
        return -1;
    }
    return fd;
}

int zell_lock_file_release(int fd)
{
    if (fd < 0)
        return 0;
    int unlocked = lockf(fd, F_ULOCK, 0) == 0;
    close(fd);
    return unlocked ? 1 : 0;
}
