#ifndef SKIFF_PUBLISH_MANIFEST_H
#define SKIFF_PUBLISH_MANIFEST_H

#include <string>
#include <vector>

#include "skiff_publish_names.h"

// The remote manifest: the updater's own manifest text, gzip-compressed.

// The manifest text of files, newest (highest byte-wise name) first. 1, or 0
// after a reported error.
int skiff_publish_manifest_text(const std::vector<skiff_published_file> &files, std::string *text);

// Compresses text with a gzip wrapper. 1, or 0 after a reported error.
int skiff_publish_gzip(const std::string &text, std::string *compressed);

// Writes the compressed manifest of files into target_root, replacing the
// old one only once the new one is complete. 1, or 0 after a reported error.
int skiff_publish_write_manifest(const std::vector<skiff_published_file> &files, const std::string &target_root);

// Inflates a gzip (or zlib) stream of at most limit bytes of text. 1, or 0
// when the stream is corrupt, truncated or inflates beyond limit.
int skiff_publish_gunzip(const std::string &compressed, size_t limit, std::string *text);

// The entries of a manifest text in file order, name, hash and size each; a
// malformed line is reported with its number and gives 0.
int skiff_publish_parse_manifest(const std::string &text, std::vector<skiff_published_file> *files);

#endif
