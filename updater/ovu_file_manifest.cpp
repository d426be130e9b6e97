/*
 * Keeps the updater's manifest as a singly linked list of ovu_manifest_entry together with a hash
 * index of the same entries keyed by name, and reads and writes it as text. load_file rebuilds
 * both from a file parsed line by line. save_file writes a header and one "hash size name" line
 * per entry to "<path>.tmp", syncs it, renames it over the target and syncs the directory.
 * find_entry looks only in the index, so remove_entry, merge_entry, remove_missing_files and
 * release_entries all change the list and the index together. The list owns every entry and
 * releases it.
 */
#include "ovu_file_manifest.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_file_utils.h"
#include "zell_fixed_string.h"
#include "zell_hash.h"
#include "zell_text_record.h"

// Line capacity bounds each line load_file reads; a hash shorter than the short length is reported
// by save_format but still written.
enum {
    OVU_MANIFEST_LINE_CAPACITY = 1024,
    OVU_SHORT_HASH_LENGTH = 20
};

// save_format writes this before the entries, so load_file must get through these comment lines
// and the empty line; it can only do so if the parser gives no entry for them rather than failing.
static const char manifest_header[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

// The index hashes an entry by its name and a lookup key as a plain name with the same function,
// so find("a") lands in the bucket of the entry named "a"; entry_has_name then settles the match
// by strcmp.
static uint32_t entry_hash(const void *thing)
{
    return zell_hash_string(((const ovu_manifest_entry *)thing)->name);
}

static uint32_t key_hash(const void *key)
{
    return zell_hash_string((const char *)key);
}

static int entry_has_name(const void *thing, const void *key)
{
    return strcmp(((const ovu_manifest_entry *)thing)->name, (const char *)key) == 0;
}

ovu_file_manifest::ovu_file_manifest()
    : entries(nullptr), index(entry_hash, key_hash, entry_has_name)
{
}

ovu_file_manifest::~ovu_file_manifest()
{
    release_entries();
}

void ovu_file_manifest::release_entries()
{
    // The index is cleared before the list is freed, so it never points at released entries.
    index.clear();
    ovu_manifest_entry_release_list(entries);
    entries = nullptr;
}

int ovu_file_manifest::load_file(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in ovu_file_manifest::load_file(), NULL path.", ZELL_MSG_USAGE);
        return -1;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return -1;
    // Entries are only dropped once the file has opened, which leaves the manifest untouched when
    // fopen fails; a later malformed line returns -1 with the entries read so far kept.
    release_entries();

    char line[OVU_MANIFEST_LINE_CAPACITY];
    ovu_manifest_entry *tail = nullptr;
    int count = 0;
    while (fget_line(file, line, OVU_MANIFEST_LINE_CAPACITY) > 0) {
        ovu_manifest_entry *entry = nullptr;
        if (!ovu_parse_manifest_line("file manifest", line, &entry)) {
            fclose(file);
            return -1;
        }
        if (entry == nullptr)
            continue;
        // Appending through tail keeps the entries in file order; only merge_entry puts new names
        // at the head.
        if (tail == nullptr)
            entries = entry;
        else
            tail->next = entry;
        tail = entry;
        index.add(entry);
        count++;
    }
    fclose(file);
    return count;
}

static void report_short_hash(const ovu_manifest_entry *entry, size_t length)
{
    zell_fixed_string message("Error in ovu_file_manifest::save_file(), file '");
    message.append(entry->name);
    message.append("' had short hash len of ");
    message.append_unsigned(length);
    message.append(".\n");
    zell_debug_message(message.text, ZELL_MSG_SHORT_HASH);
}

static void report_missing_hash(const ovu_manifest_entry *entry)
{
    zell_fixed_string message("Error in ovu_file_manifest::save_file(), file '");
    message.append(entry->name);
    message.append("' has no hash and is left out.");
    zell_debug_message(message.text, ZELL_MSG_SHORT_HASH);
}

int ovu_file_manifest::save_format(FILE *stream)
{
    if (stream == nullptr) {
        zell_debug_message("Error in ovu_file_manifest::save_format(), NULL stream.", ZELL_MSG_USAGE);
        return 0;
    }
    if (fputs(manifest_header, stream) == EOF)
        return 0;
    for (const ovu_manifest_entry *entry = entries; entry != nullptr; entry = entry->next) {
        // A line without a hash could not be read back; losing one entry is
        // better than a manifest that no longer loads at all.
        if (entry->hash == nullptr) {
            report_missing_hash(entry);
            continue;
        }
        size_t hash_length = strlen(entry->hash);
        // A short hash is reported and still written, so the entry survives a save.
        if (hash_length < OVU_SHORT_HASH_LENGTH)
            report_short_hash(entry, hash_length);
        // The size is cast to int and right-aligned in ten columns, e.g. size 1234 gives "<hash>
        // 1234 <name>".
        if (fprintf(stream, "%s %10d %s\n", entry->hash, (int)entry->size, entry->name) < 0)
            return 0;
    }
    return 1;
}

static void report_save_failure(const char *reason, const char *path)
{
    zell_fixed_string message("Error in ovu_file_manifest::save_file() - ");
    message.append(reason);
    message.append(" '");
    message.append(path);
    message.append("'.");
    zell_debug_message(message.text, ZELL_MSG_GIVING_UP);
}

// Writes the whole manifest to an open temporary file and closes it; 1 only
// when every byte reached the file system.
static int write_and_close(ovu_file_manifest *manifest, FILE *file)
{
    // Each later step runs only if the ones before succeeded, but fclose always runs so the FILE
    // is never left open; any failure makes the result 0.
    int written = manifest->save_format(file);
    if (written && fflush(file) != 0)
        written = 0;
    if (written && fsync(fileno(file)) != 0)
        written = 0;
    if (fclose(file) != 0)
        written = 0;
    return written;
}

int ovu_file_manifest::save_file(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in ovu_file_manifest::save_file(), NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    zell_fixed_string temporary(path);
    temporary.append(".tmp");
    // When path plus ".tmp" does not fit, the cut name could be some other file, so nothing is
    // opened.
    FILE *file = temporary.is_full() ? nullptr : fopen(temporary.text, "wb");
    if (file == nullptr) {
        report_save_failure("unable to save file", path);
        return 0;
    }
    if (!write_and_close(this, file)) {
        report_save_failure("unable to write file", temporary.text);
        // A half-written temporary file is removed so it cannot be taken for a manifest.
        unlink(temporary.text);
        return 0;
    }
    // rename replaces path in one step, so readers see either the old manifest or the whole new
    // one.
    if (rename(temporary.text, path) != 0) {
        report_save_failure("unable to replace file", path);
        unlink(temporary.text);
        return 0;
    }
    // Until the directory is on the disk, a crash may bring the old one back.
    if (!zell_sync_parent_directory(path)) {
        // The rename has already happened here, so path holds the new manifest even though 0 is
        // returned.
        report_save_failure("unable to sync the directory of file", path);
        return 0;
    }
    return 1;
}

ovu_manifest_entry *ovu_file_manifest::find_entry(const char *name)
{
    if (name == nullptr)
        return nullptr;
    return (ovu_manifest_entry *)index.find(name);
}

int ovu_file_manifest::remove_entry(const char *name)
{
    ovu_manifest_entry *entry = find_entry(name);
    if (entry == nullptr)
        return 0;
    ovu_manifest_entry **link = &entries;
    // The entry came from the index, so it is in the list too and this walk to its link always
    // ends.
    while (*link != entry)
        link = &(*link)->next;
    *link = entry->next;
    index.remove(entry);
    ovu_manifest_entry_release(entry);
    return 1;
}

int ovu_file_manifest::merge_entry(const ovu_manifest_entry *entry)
{
    if (entry == nullptr || entry->name == nullptr) {
        zell_debug_message("Error in ovu_file_manifest::merge_entry(), NULL entry or name.", ZELL_MSG_USAGE);
        return 0;
    }
    ovu_manifest_entry *found = find_entry(entry->name);
    if (found == nullptr) {
        // A name not yet present is prepended, so merged entries come before those loaded from the
        // file.
        ovu_manifest_entry *added = ovu_manifest_entry_create(entry->name, entry->hash, entry->size);
        if (added == nullptr)
            return 0;
        added->next = entries;
        entries = added;
        index.add(added);
        return 1;
    }
    // Copy before releasing: entry may be the very entry found here.
    char *hash = nullptr;
    if (entry->hash != nullptr) {
        // A null hash stays null; strdup runs before free so a failed copy leaves found unchanged.
        hash = strdup(entry->hash);
        if (hash == nullptr)
            return 0;
    }
    free(found->hash);
    found->hash = hash;
    found->size = entry->size;
    return 1;
}

static int file_is_present(const char *directory, const char *name)
{
    zell_fixed_string path;
    // A null or empty directory leaves the name as the path, checked relative to the working
    // directory.
    if (directory != nullptr && directory[0] != '\0') {
        path.set(directory);
        path.append("/");
    }
    path.append(name);
    // A cut path could name some other file.
    return !path.is_full() && zell_is_regular_file(path.text);
}

int ovu_file_manifest::remove_missing_files(const char *directory)
{
    int kept = 0;
    // Walking pointers to links lets the head and inner entries be unlinked the same way.
    ovu_manifest_entry **link = &entries;
    while (*link != nullptr) {
        ovu_manifest_entry *entry = *link;
        if (file_is_present(directory, entry->name)) {
            kept++;
            link = &entry->next;
            continue;
        }
        *link = entry->next;
        index.remove(entry);
        ovu_manifest_entry_release(entry);
    }
    return kept;
}
