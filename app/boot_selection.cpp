#include "boot_selection.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "launcher_config_file.h"
#include "launcher_globals.h"
#include "launcher_log.h"
#include "ovu_file_manifest.h"
#include "ovu_file_updater.h"
#include "zell_debug_log.h"
#include "zell_fixed_string.h"
#include "zell_process.h"
#include "zell_string_queue.h"
#include "zell_text_record.h"

enum { CRASH_DETECT_LINE_CAPACITY = 1024 };

// The boot selection's own view of the local manifest; executable_list points
// at its names.
static ovu_file_manifest boot_manifest;

// First line of the crash-detect file, empty when there is none.
static zell_fixed_string last_boot_name;

static boot_close_callback close_callback = nullptr;
static void *close_user_data = nullptr;

void boot_set_close_callback(boot_close_callback callback, void *user_data)
{
    close_callback = callback;
    close_user_data = user_data;
}

// Exchanged arguments: the name that sorts last byte-wise pops first.
static int compare_newest_first(const char *a, const char *b)
{
    return strcmp(b, a);
}

// A name with a ".." component would reach outside the executables directory.
static int name_leaves_directory(const char *name)
{
    for (const char *component = name; component != nullptr;) {
        const char *end = strchr(component, '/');
        size_t length = end ? (size_t)(end - component) : strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return 1;
        component = end ? end + 1 : nullptr;
    }
    return 0;
}

static int is_eligible(const char *name)
{
    if (name == nullptr)
        return 0;
    if (!get_beta_test_enable() && strstr(name, "beta") != nullptr)
        return 0;
    if (name_leaves_directory(name)) {
        launcher_log(0, "load_executable_list() - skipping '%s', it names a file outside the executables directory.\n",
                     name);
        return 0;
    }
    // The updater refuses such names; one recorded before it did is no build.
    if (ovu_is_own_file_name(name)) {
        launcher_log(0, "load_executable_list() - skipping '%s', it names one of the launcher's own files.\n", name);
        return 0;
    }
    return 1;
}

void load_executable_list()
{
    executable_list.release();
    executable_list.init();
    if (boot_manifest.load_file(local_manifest_path.text) <= 0)
        return;
    if (boot_manifest.remove_missing_files(executables_directory_path.text) <= 0)
        return;

    zell_string_queue queue;
    if (!queue.init(compare_newest_first))
        return;
    for (const ovu_manifest_entry *entry = boot_manifest.entries; entry != nullptr; entry = entry->next) {
        if (is_eligible(entry->name))
            queue.push(entry->name);
    }
    for (const char *name = queue.pop(); name != nullptr; name = queue.pop())
        executable_list.append(name);
    queue.release();
}

static void read_last_boot_name()
{
    last_boot_name.clear();
    FILE *file = fopen(crash_detect_file_path.text, "rb");
    if (file == nullptr)
        return;
    char line[CRASH_DETECT_LINE_CAPACITY];
    if (fget_line(file, line, sizeof line) > 0)
        last_boot_name.set(line);
    fclose(file);
}

static int write_all(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0)
            return 0;
        bytes += written;
        count -= (size_t)written;
    }
    return 1;
}

// The name and a line feed, written in full to the new file or not at all.
static int write_name_file(const char *path, const char *name)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    int written = write_all(fd, name, strlen(name)) && write_all(fd, "\n", 1) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

void write_crash_detect_file(const char *name)
{
    if (name == nullptr) {
        zell_debug_message("Error in write_crash_detect_file(), NULL name.", ZELL_MSG_USAGE);
        return;
    }
    // A cut-off name could match some other image, or none: the file is
    // replaced only by a complete one.
    zell_fixed_string temporary_path(crash_detect_file_path);
    temporary_path.append(".tmp");
    if (write_name_file(temporary_path.text, name) && rename(temporary_path.text, crash_detect_file_path.text) == 0)
        return;
    unlink(temporary_path.text);
    launcher_log(0, "write_crash_detect_file(), unable to open file '%s' for writing.\n", crash_detect_file_path.text);
}

static void report_nothing_installed()
{
    launcher_log(0, "\n");
    launcher_log(0, "Sorry, no executables found - cannot start game.\n");
    launcher_log(0, "This launcher will attempt to download one if you restart it.\n");
    launcher_log(0, "If this message continues to occur, please notify the game admin.\n");
    launcher_log(0, "\n");
}

// 1 when the name is to be passed over: its last start failed and an older
// image is there to try instead.
static int skip_failed_image(const char *name)
{
    if (strcmp(name, last_boot_name.text) != 0)
        return 0;
    launcher_log(0, "Previous boot of image '%s' failed.\n", name);
    if (executable_list.count > 1) {
        launcher_log(0, "Skipping, will try older images.\n");
        return 1;
    }
    launcher_log(0, "No other images, retrying.\n");
    return 0;
}

static void try_executable(const char *name)
{
    write_crash_detect_file(name);
    zell_fixed_string path(executables_directory_path);
    path.append("/");
    path.append(name);
    launcher_log(2, "Trying executable '%s'.\n", path.text);
    char *const arguments[] = {const_cast<char *>(name), const_cast<char *>("-l"),
                               const_cast<char *>(launcher_version), nullptr};
    zell_boot_exec(path.text, arguments);
    launcher_log(0, "Boot exec for filename '%s' failed.\n", path.text);
    launcher_log(0, "Trying next in line.\n");
}

void boot_newest_executable(int quiet)
{
    // The launcher's lines and the library's reports alike. Only the GUI
    // thread runs now: a pass comes after the updater thread is done.
    int level = debug_level;
    if (quiet)
        debug_level = 0;
    load_executable_list();
    read_last_boot_name();
    if (executable_list.count == 0) {
        debug_level = level;
        report_nothing_installed();
        if (close_callback != nullptr)
            close_callback(close_user_data);
    }
    launcher_log(2, "Loaded %d entries from current manifest file '%s'.\n", executable_list.count,
                 local_manifest_path.text);
    for (int32_t i = 0; i < executable_list.count; i++)
        launcher_log(1, "Got executable filename '%s'.\n", executable_list.items[i]);

    for (int32_t i = 0; i < executable_list.count; i++) {
        if (!skip_failed_image(executable_list.items[i]))
            try_executable(executable_list.items[i]);
    }
    launcher_log(0, "Sorry, no valid executables found - cannot start game.\n");
    launcher_log(0, "If this message continues to occur, please notify the game admin.\n");
    debug_level = level;
}
