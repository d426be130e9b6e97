#ifndef SKIFF_UPDATE_SERVER_H
#define SKIFF_UPDATE_SERVER_H

#include <string>

#include "skiff_log_capture.h"

// The project's own update server for end-to-end tests: publishes the builds
// put into builds() with tools/skiff_publish and serves the tree with
// scripts/update-server on 127.0.0.1:80. Needs a private network namespace
// (the e2e programs run in one) and SKIFF_SOURCE_DIR and SKIFF_BUILD_DIR.
class skiff_update_server {
public:
    skiff_update_server();
    ~skiff_update_server();

    std::string builds() const { return work.file("builds"); }
    std::string served(const std::string &name) const;
    // Publishes and starts serving; false when either step failed.
    bool start();
    // Publishes what builds() holds now, in place of what was published.
    bool publish();

private:
    skiff_temp_dir work;
    bool running;
};

#endif
