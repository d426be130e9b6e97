// A library for tests only, loaded with LD_PRELOAD: it numbers every call that
// changes a file below one directory (open, fopen for writing, write, fwrite,
// fputs, fputc, fprintf, fflush, fsync, close, fclose, rename, unlink, mkdir)
// and can end the process with SIGKILL just before step k, or make step k fail
// with a chosen errno. Reads are not counted.
//
// Environment:
//   SKIFF_FAULT_DIR      the directory watched (the directory itself and all below it)
//   SKIFF_FAULT_IGNORE   one path below it that is never counted (may be unset)
//   SKIFF_FAULT_KILL_AT  step number at which the process kills itself
//   SKIFF_FAULT_FAIL_AT  step number that fails with SKIFF_FAULT_ERRNO
//   SKIFF_FAULT_TRACE    file that gets one line per step: "<n> <call> <path>", for
//                        a rename "<n> rename <from> -> <to>"
// The variables are read once at load, and LD_PRELOAD is taken out of the
// environment so that programs started from here run without the library.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { FAULT_MAX_FD = 4096, FAULT_MAX_STREAMS = 64, FAULT_PATH_CAPACITY = 4096 };

static char watched_dir[FAULT_PATH_CAPACITY];
static char ignored_path[FAULT_PATH_CAPACITY];
static long kill_at = -1;
static long fail_at = -1;
static int fail_errno = EIO;
static int trace_fd = -1;
static long step_count;
static char *fd_paths[FAULT_MAX_FD];
static FILE *streams[FAULT_MAX_STREAMS];

static ssize_t (*real_write)(int, const void *, size_t);
static int (*real_close)(int);

#define REAL(name) ((__typeof__(&name))real_function(#name))

static void *real_function(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

static void copy_variable(char *target, const char *name)
{
    const char *value = getenv(name);
    if (value != NULL && strlen(value) < FAULT_PATH_CAPACITY)
        strcpy(target, value);
}

static long number_variable(const char *name, long fallback)
{
    const char *value = getenv(name);
    return value != NULL && value[0] != '\0' ? atol(value) : fallback;
}

__attribute__((constructor)) static void fault_init(void)
{
    real_write = real_function("write");
    real_close = real_function("close");
    copy_variable(watched_dir, "SKIFF_FAULT_DIR");
    copy_variable(ignored_path, "SKIFF_FAULT_IGNORE");
    kill_at = number_variable("SKIFF_FAULT_KILL_AT", -1);
    fail_at = number_variable("SKIFF_FAULT_FAIL_AT", -1);
    fail_errno = (int)number_variable("SKIFF_FAULT_ERRNO", EIO);
    const char *trace = getenv("SKIFF_FAULT_TRACE");
    if (trace != NULL) {
        int (*real_open)(const char *, int, ...) = real_function("open");
        trace_fd = real_open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    unsetenv("LD_PRELOAD");
}

static int is_watched(const char *path)
{
    size_t length = strlen(watched_dir);
    if (path == NULL || length == 0 || strncmp(path, watched_dir, length) != 0)
        return 0;
    if (path[length] != '\0' && path[length] != '/')
        return 0;
    return strcmp(path, ignored_path) != 0;
}

static void append_text(char *line, size_t capacity, const char *text)
{
    size_t used = strlen(line);
    if (text != NULL && used < capacity - 1)
        snprintf(line + used, capacity - used, "%s", text);
}

// 0 to go on with the real call; -1 with errno set when this step is the one
// that fails. The step at which the process is to die never returns.
static int fault_step(const char *call, const char *path)
{
    long step = __atomic_add_fetch(&step_count, 1, __ATOMIC_SEQ_CST);
    if (trace_fd >= 0) {
        char line[3 * FAULT_PATH_CAPACITY];
        snprintf(line, sizeof line, "%ld %s ", step, call);
        append_text(line, sizeof line, path);
        append_text(line, sizeof line, "\n");
        real_write(trace_fd, line, strlen(line));
    }
    if (step == kill_at)
        kill(getpid(), SIGKILL);
    if (step == fail_at) {
        errno = fail_errno;
        return -1;
    }
    return 0;
}

static const char *fd_path(int fd)
{
    return fd >= 0 && fd < FAULT_MAX_FD ? __atomic_load_n(&fd_paths[fd], __ATOMIC_SEQ_CST) : NULL;
}

static void track_fd(int fd, const char *path)
{
    if (fd < 0 || fd >= FAULT_MAX_FD)
        return;
    char *copy = strdup(path);
    free(__atomic_exchange_n(&fd_paths[fd], copy, __ATOMIC_SEQ_CST));
}

static void untrack_fd(int fd)
{
    if (fd >= 0 && fd < FAULT_MAX_FD)
        free(__atomic_exchange_n(&fd_paths[fd], NULL, __ATOMIC_SEQ_CST));
}

static int stream_slot(FILE *stream)
{
    for (int i = 0; stream != NULL && i < FAULT_MAX_STREAMS; i++)
        if (__atomic_load_n(&streams[i], __ATOMIC_SEQ_CST) == stream)
            return i;
    return -1;
}

static void track_stream(FILE *stream, const char *path)
{
    for (int i = 0; i < FAULT_MAX_STREAMS; i++) {
        FILE *empty = NULL;
        if (__atomic_compare_exchange_n(&streams[i], &empty, stream, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            break;
    }
    track_fd(fileno(stream), path);
}

static void untrack_stream(FILE *stream)
{
    int slot = stream_slot(stream);
    if (slot < 0)
        return;
    untrack_fd(fileno(stream));
    __atomic_store_n(&streams[slot], NULL, __ATOMIC_SEQ_CST);
}

// The step of a stream call; a failed one marks the stream as failed, as a
// real write error would.
static int stream_step(const char *call, FILE *stream)
{
    if (stream_slot(stream) < 0)
        return 0;
    if (fault_step(call, fd_path(fileno(stream))) == 0)
        return 0;
    stream->_flags |= _IO_ERR_SEEN;
    return -1;
}

static int open_with(int (*real)(const char *, int, ...), const char *path, int flags, mode_t mode)
{
    if (!is_watched(path))
        return real(path, flags, mode);
    if (fault_step("open", path) != 0)
        return -1;
    int fd = real(path, flags, mode);
    if (fd >= 0)
        track_fd(fd, path);
    return fd;
}

static mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with(REAL(open), path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with(REAL(open64), path, flags, mode);
}

static int writes_to_file(const char *mode)
{
    return mode != NULL && strpbrk(mode, "wa+") != NULL;
}

static FILE *fopen_with(FILE *(*real)(const char *, const char *), const char *path, const char *mode)
{
    if (!is_watched(path) || !writes_to_file(mode))
        return real(path, mode);
    if (fault_step("fopen", path) != 0)
        return NULL;
    FILE *stream = real(path, mode);
    if (stream != NULL)
        track_stream(stream, path);
    return stream;
}

FILE *fopen(const char *path, const char *mode)
{
    return fopen_with(REAL(fopen), path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return fopen_with(REAL(fopen64), path, mode);
}

ssize_t write(int fd, const void *bytes, size_t count)
{
    const char *path = fd_path(fd);
    if (path != NULL && fault_step("write", path) != 0)
        return -1;
    return real_write(fd, bytes, count);
}

int close(int fd)
{
    const char *path = fd_path(fd);
    if (path == NULL)
        return real_close(fd);
    int failed = fault_step("close", path);
    untrack_fd(fd);
    int closed = real_close(fd);
    if (failed == 0)
        return closed;
    errno = fail_errno;
    return -1;
}

int fsync(int fd)
{
    const char *path = fd_path(fd);
    if (path != NULL && fault_step("fsync", path) != 0)
        return -1;
    return REAL(fsync)(fd);
}

int fdatasync(int fd)
{
    const char *path = fd_path(fd);
    if (path != NULL && fault_step("fdatasync", path) != 0)
        return -1;
    return REAL(fdatasync)(fd);
}

size_t fwrite(const void *bytes, size_t size, size_t count, FILE *stream)
{
    if (stream_step("fwrite", stream) != 0)
        return 0;
    return REAL(fwrite)(bytes, size, count, stream);
}

int fputs(const char *text, FILE *stream)
{
    if (stream_step("fputs", stream) != 0)
        return EOF;
    return REAL(fputs)(text, stream);
}

int fputc(int c, FILE *stream)
{
    if (stream_step("fputc", stream) != 0)
        return EOF;
    return REAL(fputc)(c, stream);
}

int putc(int c, FILE *stream)
{
    if (stream_step("putc", stream) != 0)
        return EOF;
    return REAL(putc)(c, stream);
}

int vfprintf(FILE *stream, const char *format, va_list arguments)
{
    if (stream_step("fprintf", stream) != 0)
        return -1;
    return REAL(vfprintf)(stream, format, arguments);
}

int fprintf(FILE *stream, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int written = vfprintf(stream, format, arguments);
    va_end(arguments);
    return written;
}

int fflush(FILE *stream)
{
    if (stream_step("fflush", stream) != 0)
        return EOF;
    return REAL(fflush)(stream);
}

int fclose(FILE *stream)
{
    int failed = stream_step("fclose", stream);
    untrack_stream(stream);
    int closed = REAL(fclose)(stream);
    if (failed == 0)
        return closed;
    errno = fail_errno;
    return EOF;
}

int rename(const char *from, const char *to)
{
    if (is_watched(from) || is_watched(to)) {
        char paths[2 * FAULT_PATH_CAPACITY + 8];
        snprintf(paths, sizeof paths, "%s -> %s", from, to);
        if (fault_step("rename", paths) != 0)
            return -1;
    }
    return REAL(rename)(from, to);
}

int unlink(const char *path)
{
    if (is_watched(path) && fault_step("unlink", path) != 0)
        return -1;
    return REAL(unlink)(path);
}

int mkdir(const char *path, mode_t mode)
{
    if (is_watched(path) && fault_step("mkdir", path) != 0)
        return -1;
    return REAL(mkdir)(path, mode);
}
