#ifndef SKIFF_PUBLISH_NAMES_H
#define SKIFF_PUBLISH_NAMES_H

#include <stdint.h>

#include <string>
#include <vector>

// The server tree's layout as the launcher requests it, and the names the
// launcher can install safely.

extern const char skiff_publish_root_path[];     // below SERVER_DIR
extern const char skiff_publish_manifest_name[]; // inside the root path

// One file of a publication: its name in the manifest, where its bytes are
// read from, and (once read) its SHA-256 hash text and size.
struct skiff_published_file {
    std::string name;
    std::string source;
    std::string hash;
    int64_t size;
};

// Why the launcher could not install a file of this name, or null when it can.
const char *skiff_publish_unsafe_name_reason(const std::string &name);

// Appends the names of every regular file below build_dir/prefix (links to
// files followed, links to directories not). 1, or 0 after a reported error.
int skiff_publish_collect_tree(const std::string &build_dir, const std::string &prefix,
                               std::vector<std::string> *names);

// Turns names into files to publish, refusing unsafe names, files that are
// not regular and files of 2 GiB or more. 1, or 0 when any was refused.
int skiff_publish_check_names(const std::string &build_dir, const std::vector<std::string> &names,
                              std::vector<skiff_published_file> *files);

#endif
