// Arbitrary bytes as the local manifest file: loaded line by line through the
// manifest line parser, then saved and loaded again. A manifest the launcher
// wrote itself must read back as the same entries.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "ovu_file_manifest.h"
#include "zell_fixed_string.h"

namespace {

enum { LOADED_LINE_LIMIT = 1023 };

// A file in memory with a path that fopen accepts; -1 when none could be made.
int memory_file(const void *bytes, size_t count, zell_fixed_string *path)
{
    int fd = memfd_create("manifest", 0);
    if (fd < 0)
        return -1;
    if (count > 0 && write(fd, bytes, count) != (ssize_t)count) {
        close(fd);
        return -1;
    }
    path->printf("/proc/self/fd/%d", fd);
    return fd;
}

int32_t list_length(const ovu_file_manifest &manifest)
{
    int32_t count = 0;
    for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next)
        count++;
    return count;
}

// Every listed entry is found by its name (the first of equal names wins).
void check_index(ovu_file_manifest *manifest)
{
    for (const ovu_manifest_entry *entry = manifest->entries; entry != nullptr; entry = entry->next) {
        ovu_manifest_entry *found = manifest->find_entry(entry->name);
        if (found == nullptr || strcmp(found->name, entry->name) != 0)
            abort();
    }
}

int same_entry(const ovu_manifest_entry *a, const ovu_manifest_entry *b)
{
    return strcmp(a->name, b->name) == 0 && strcmp(a->hash, b->hash) == 0 && a->size == b->size;
}

// True when no line of the saved text is long enough to be cut on loading.
int lines_fit(const char *text, size_t length)
{
    size_t line = 0;
    for (size_t i = 0; i < length; i++) {
        line = text[i] == '\n' ? 0 : line + 1;
        if (line >= LOADED_LINE_LIMIT)
            return 0;
    }
    return 1;
}

void check_round_trip(ovu_file_manifest *manifest)
{
    char *saved = nullptr;
    size_t saved_length = 0;
    FILE *stream = open_memstream(&saved, &saved_length);
    if (stream == nullptr)
        return;
    int wrote = manifest->save_format(stream);
    fclose(stream);
    zell_fixed_string path;
    int fd = wrote && lines_fit(saved, saved_length) ? memory_file(saved, saved_length, &path) : -1;
    free(saved);
    if (fd < 0)
        return;
    ovu_file_manifest reloaded;
    int count = reloaded.load_file(path.text);
    close(fd);
    if (count != list_length(*manifest))
        abort();
    const ovu_manifest_entry *a = manifest->entries;
    for (const ovu_manifest_entry *b = reloaded.entries; b != nullptr; b = b->next, a = a->next) {
        if (!same_entry(a, b))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zell_fixed_string path;
    int fd = memory_file(data, size, &path);
    if (fd < 0)
        return 0;
    ovu_file_manifest manifest;
    int count = manifest.load_file(path.text);
    // Loading again replaces what the first load gave.
    if (manifest.load_file(path.text) != count)
        abort();
    close(fd);
    if (count >= 0 && count != list_length(manifest))
        abort();
    check_index(&manifest);
    if (count >= 0)
        check_round_trip(&manifest);
    return 0;
}
