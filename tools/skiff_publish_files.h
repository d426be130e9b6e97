#ifndef SKIFF_PUBLISH_FILES_H
#define SKIFF_PUBLISH_FILES_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "skiff_publish_progress.h"

// Writing files so that a reader never sees half of one, and reading them
// back through SHA-256.

// A temporary file beside final_path, to be renamed over it once complete;
// null after a reported failure.
FILE *skiff_publish_open_temporary(const std::string &final_path, std::string *temporary_path);

// Flushes, syncs and closes the temporary file, then renames it into place.
// On any failure the temporary file is removed and final_path is untouched;
// a caller that passes written 0 has reported its own failure.
int skiff_publish_finish_temporary(FILE *file, int written, const std::string &temporary_path,
                                   const std::string &final_path);

// Reads source to its end, hashing every byte and, when copy is not null,
// writing it there, so the hash and size always describe the bytes written.
// 1, or 0 when a read, a write or the digest failed (errno tells which).
int skiff_publish_hash_stream(FILE *source, FILE *copy, skiff_publish_progress *progress, int64_t *size,
                              std::string *hash);

// Creates every missing directory above path. 1, or 0 after a reported error.
int skiff_publish_make_parent_directory(const std::string &path);

#endif
