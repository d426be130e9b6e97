/*
 * Reads and writes the accepted version as a single decimal line. Loading accepts only a file
 * whose first line, within its first 31 bytes, is all digits ending in a newline; anything else
 * reads as 0. Saving writes a temporary file beside the target, flushes it, renames it over the
 * target and then flushes the directory, so a crash leaves either the old or the new version.
 */
#include "ovu_update_state.h"

#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "zell_fixed_string.h"

enum {
    STATE_TEXT_CAPACITY = 32
};

uint64_t ovu_load_accepted_version(const char *path)
{
    int fd = path == nullptr ? -1 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[STATE_TEXT_CAPACITY];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    uint64_t version = 0;
    // The loop stops only at '\n'. Without one in the bytes read it reaches the terminating NUL,
    // which is not a digit, so the result is 0. An empty first line also gives 0. The bound check
    // rejects any value that could overflow on the next digit.
    for (const char *p = text; *p != '\n'; p++) {
        if (*p < '0' || *p > '9' || version > (UINT64_MAX - 9) / 10)
            return 0;
        version = version * 10 + (uint64_t)(*p - '0');
    }
    return version;
}

static int write_all(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written <= 0)
            return 0;
        text += written;
        length -= (size_t)written;
    }
    return 1;
}

// The rename is only durable once the directory holding it is flushed too.
static void sync_parent_directory(const char *path)
{
    zell_fixed_string directory(path);
    // Examples: "a/state" flushes "a", "/state" flushes "/", and "state" flushes ".".
    char *slash = strrchr(directory.text, '/');
    if (slash == nullptr)
        directory.set(".");
    else if (slash == directory.text)
        directory.set("/");
    else
        *slash = '\0';
    int fd = open(directory.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that can't be opened is skipped: the rename has already happened and the
    // function reports nothing.
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

int ovu_save_accepted_version(const char *path, uint64_t version)
{
    if (path == nullptr)
        return 0;
    zell_fixed_string temporary(path);
    temporary.append(".tmp");
    char text[STATE_TEXT_CAPACITY];
    // At most 20 digits plus the newline, which fits the 32-byte buffer.
    int length = snprintf(text, sizeof text, "%" PRIu64 "\n", version);
    int fd = open(temporary.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    int written = write_all(fd, text, (size_t)length) && fsync(fd) == 0;
    // close is checked even after a failed write. On any failure the temporary file is removed and
    // the target keeps its old contents.
    if (close(fd) != 0 || !written || rename(temporary.text, path) != 0) {
        unlink(temporary.text);
        return 0;
    }
    sync_parent_directory(path);
    return 1;
}
