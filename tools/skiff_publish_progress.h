#ifndef SKIFF_PUBLISH_PROGRESS_H
#define SKIFF_PUBLISH_PROGRESS_H

#include <stdint.h>

#include <string>

// A line on standard error that counts up while a large file is read, shown
// only when standard error is a terminal, and wiped when done.
struct skiff_publish_progress {
    std::string line;  // the line without its percentage
    int64_t total;
    int shown_percent; // -1 while nothing is shown
    bool active;

    // Files smaller than this pass too quickly to be worth a line.
    static const int64_t smallest_shown = 16 * 1024 * 1024;

    void start(const char *verb, const std::string &name, int64_t total_bytes);
    void advance(int64_t done_bytes);
    void finish();
};

#endif
