#ifndef OVU_UPDATE_STATE_H
#define OVU_UPDATE_STATE_H

#include <stdint.h>

// The highest publication version a signed launcher has accepted, kept in a
// one-line file so that an older publication is never installed again.

// The version stored at path, or 0 when there is none or it can't be read.
uint64_t ovu_load_accepted_version(const char *path);

// Stores version at path atomically: a temporary file beside it, flushed to
// disk, renamed over the old one. 1, or 0 when any step failed (the old file
// is then as it was).
int ovu_save_accepted_version(const char *path, uint64_t version);

#endif
