#ifndef OVU_FILE_MANIFEST_H
#define OVU_FILE_MANIFEST_H

#include <stdint.h>
#include <stdio.h>

#include "ovu_manifest_entry.h"
#include "zell_void_pointer_hash_table.h"

// The updater's record of the files it manages: a list of entries in file
// order (merged names go to the head, so the newest come first) and an index
// of the same entries by name.
class ovu_file_manifest {
public:
    ovu_manifest_entry *entries;
    VoidPointerHashTable index;

    ovu_file_manifest();
    ~ovu_file_manifest();
    ovu_file_manifest(const ovu_file_manifest &) = delete;
    ovu_file_manifest &operator=(const ovu_file_manifest &) = delete;

    // Replaces the entries with those of the file. Returns the number read,
    // or -1 when the file can't be opened (manifest untouched) or a line is
    // malformed (the entries before it stay).
    int load_file(const char *path);

    // Writes the manifest to "<path>.tmp", flushes it to the disk and renames
    // it over path only once every write and the close succeeded, then
    // flushes the directory. Returns 1, or 0 when any step failed (path then
    // holds the old or the new manifest, whole).
    int save_file(const char *path);

    // Writes the manifest text (header, empty line, one line per entry) to an
    // open stream. Returns 1, or 0 when a write failed.
    int save_format(FILE *stream);

    ovu_manifest_entry *find_entry(const char *name);

    // Drops the entry of that name; 1 when there was one.
    int remove_entry(const char *name);

    // Makes this manifest hold entry's hash and size under entry's name; a
    // name not yet present becomes the first entry. Returns 1, or 0 for a null
    // entry or name, or when memory runs out.
    int merge_entry(const ovu_manifest_entry *entry);

    // Drops every entry whose file is not a regular file in directory (a null
    // or empty directory means the names are paths themselves). Returns the
    // number of entries left.
    int remove_missing_files(const char *directory);

    // Releases every entry (list and index).
    void release_entries();
};

#endif
