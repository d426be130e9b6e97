#ifndef SKIFF_PUBLISH_VERIFY_H
#define SKIFF_PUBLISH_VERIFY_H

#include <string>

// Re-reads a published tree: the remote manifest must inflate and parse, and
// every file it lists must be there with the listed size and SHA-256 hash.
// Each difference is reported on standard error. 1 when the tree matches its
// manifest, else 0.
int skiff_publish_verify(const std::string &server_dir);

#endif
