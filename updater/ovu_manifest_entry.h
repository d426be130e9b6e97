#ifndef OVU_MANIFEST_ENTRY_H
#define OVU_MANIFEST_ENTRY_H

#include <stdint.h>

// One file of a manifest: its path relative to the executables directory, the
// hash text the server published for it (only ever compared, never computed
// here) and its size. Both texts are owned by the entry.
struct ovu_manifest_entry {
    char *name;
    char *hash;
    int32_t size;
    ovu_manifest_entry *next;
};

// A new entry holding copies of name and hash (either may be null), or null
// when memory runs out.
ovu_manifest_entry *ovu_manifest_entry_create(const char *name, const char *hash, int32_t size);

// Releases the entry and its two texts; null is ignored.
void ovu_manifest_entry_release(ovu_manifest_entry *entry);

// Releases entry and every entry after it along next; null is ignored.
void ovu_manifest_entry_release_list(ovu_manifest_entry *entry);

// Parses one manifest line. Returns 1 with a new entry in *result (owned by
// the caller), 1 with *result null for a blank or comment line, or 0 on a
// syntax error (reported with label, which only names the source).
int ovu_parse_manifest_line(const char *label, const char *line, ovu_manifest_entry **result);

#endif
