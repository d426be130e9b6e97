/*
 * Path helpers over POSIX calls: making directory chains, proving a directory writable with a
 * throwaway probe file, checking a directory's owner and permissions, reading file facts and
 * flushing files and directories to disk. The writable check creates the chain with the recursive
 * mkdir, then creates and removes the probe. The stat-based tests share stat_path, which reports a
 * null path. Results are 1 or 0, and a failing path or reason is appended to the caller's
 * zell_fixed_string when one is given.
 */
#include "zell_file_utils.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

const char WRITE_TEST_FILE_NAME[] = "xx-rw-test.qqq";

int is_separator(char c)
{
    return c == '/' || c == '\\';
}

int make_one_directory(const char *path, mode_t mode)
{
    // An entry that already exists under the name counts as made, so rerunning over an existing
    // chain succeeds.
    if (mkdir(path, mode) == 0 || errno == EEXIST)
        return 1;
    return 0;
}

// Stat with a report for a null path, shared by the path tests.
int stat_path(const char *path, const char *caller, struct stat *status)
{
    if (path == nullptr) {
        zell_fixed_string message;
        message.printf("Error in %s(), NULL path.", caller);
        zell_debug_message(message.text, ZELL_MSG_USAGE);
        return 0;
    }
    // stat follows symbolic links, so the tests describe the link's target.
    return stat(path, status) == 0 ? 1 : 0;
}

// Creates the probe afresh: it never follows a link planted under its name
// nor writes into a file that is already there. A probe left behind by an
// earlier run (or a planted link) is removed first; unlink takes the link,
// never what it points to.
int create_probe(const char *path)
{
    // O_EXCL with O_CREAT fails on any existing name, and O_NOFOLLOW refuses a final symbolic
    // link; mode 0600 keeps the probe private.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path, flags, 0600);
    // Only one retry is made; if the name is taken again before the second open, the probe fails.
    if (fd < 0 && errno == EEXIST && unlink(path) == 0)
        fd = open(path, flags, 0600);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

}  // namespace

int zell_recursive_mkdir(const char *path, mode_t mode, zell_fixed_string *error_text)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_recursive_mkdir(), NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    zell_fixed_string built;
    zell_fixed_string component;
    const char *p = path;
    // A leading separator makes built absolute, starting at "/".
    if (is_separator(*p)) {
        built.append_char('/');
        p++;
    }
    // Each separator ends a component, empty components from doubled separators are skipped, and
    // backslashes become "/" in built. For "a//b\c" the directories "a" and "a/b" are made, while
    // "c" has no separator after it and is left alone.
    for (; *p != '\0'; p++) {
        if (!is_separator(*p)) {
            component.append_char(*p);
            continue;
        }
        if (component.length == 0)
            continue;
        built.append(component.text);
        component.clear();
        // Stops at the first failure; directories made before it stay.
        if (!make_one_directory(built.text, mode)) {
            if (error_text != nullptr)
                error_text->append(built.text);
            return 0;
        }
        built.append_char('/');
    }
    return 1;
}

int zell_create_and_check_writeable_directory(const char *path, zell_fixed_string *error_text)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_create_and_check_writeable_directory(), NULL path.",
                           ZELL_MSG_USAGE);
        return 0;
    }
    zell_fixed_string test_file;
    if (path[0] != '\0') {
        zell_fixed_string directory(path);
        // The trailing "/" makes the last component a directory for zell_recursive_mkdir instead
        // of a file name.
        directory.append_char('/');
        if (!zell_recursive_mkdir(directory.text, 0700, error_text))
            return 0;
        test_file.set(directory.text);
    }
    // With an empty path, test_file is just the probe name, relative to the working directory.
    test_file.append(WRITE_TEST_FILE_NAME);
    if (!create_probe(test_file.text)) {
        if (error_text != nullptr)
            error_text->append(test_file.text);
        return 0;
    }
    // The probe only proves creation; a failed unlink does not change the result.
    unlink(test_file.text);
    return 1;
}

int zell_is_private_directory(const char *path, zell_fixed_string *reason)
{
    struct stat status;
    const char *refusal = nullptr;
    // The first check that fails decides the reason; a null path is refused like one that cannot
    // be examined, without a usage report.
    if (path == nullptr || lstat(path, &status) != 0)
        refusal = "cannot be examined";
    else if (S_ISLNK(status.st_mode))
        refusal = "a symbolic link";
    else if (!S_ISDIR(status.st_mode))
        refusal = "not a directory";
    else if (status.st_uid != geteuid())
        refusal = "owned by another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refusal = "writable by group or others";
    if (refusal == nullptr)
        return 1;
    if (reason != nullptr)
        reason->append(refusal);
    return 0;
}

int zell_file_exists(const char *path)
{
    struct stat status;
    return stat_path(path, "zell_file_exists", &status);
}

int zell_is_directory(const char *path)
{
    struct stat status;
    if (!stat_path(path, "zell_is_directory", &status))
        return 0;
    return S_ISDIR(status.st_mode) ? 1 : 0;
}

int zell_is_regular_file(const char *path)
{
    struct stat status;
    if (!stat_path(path, "zell_is_regular_file", &status))
        return 0;
    return S_ISREG(status.st_mode) ? 1 : 0;
}

int zell_filename_get_file_info(const char *path, zell_file_info *info)
{
    if (info == nullptr) {
        zell_debug_message("Error in zell_filename_get_file_info(), NULL dest.", ZELL_MSG_USAGE);
        return 0;
    }
    struct stat status;
    if (!stat_path(path, "zell_filename_get_file_info", &status))
        return 0;
    info->is_file = S_ISREG(status.st_mode) ? 1 : 0;
    info->is_directory = S_ISDIR(status.st_mode) ? 1 : 0;
    info->size = status.st_size;
    info->modification_time = status.st_mtime;
    return 1;
}

int zell_sync_path(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_sync_path(), NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Success needs both fsync and close to succeed.
    int synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

int zell_sync_parent_directory(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_sync_parent_directory(), NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    // "/var/log/x" syncs "/var/log", "/x" syncs "/", and "x" syncs ".".
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        return zell_sync_path(".");
    zell_fixed_string directory;
    if (slash == path)
        directory.append_char('/');
    for (const char *p = path; p < slash; p++)
        directory.append_char(*p);
    // A cut path would name some other directory.
    return !directory.is_full() && zell_sync_path(directory.text);
}
