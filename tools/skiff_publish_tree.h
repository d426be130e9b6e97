#ifndef SKIFF_PUBLISH_TREE_H
#define SKIFF_PUBLISH_TREE_H

#include <string>
#include <vector>

// Publishes the builds named (every regular file below build_dir when names
// is empty) into server_dir's tree, then writes the remote manifest, and
// lists what was published on standard output. With dry_run, every check
// runs and the same list is shown, but nothing is created or written. 1, or
// 0 after a reported error.
int skiff_publish_tree(const std::string &build_dir, const std::string &server_dir, std::vector<std::string> names,
                       bool dry_run);

#endif
