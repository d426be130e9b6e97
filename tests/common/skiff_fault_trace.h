#ifndef SKIFF_FAULT_TRACE_H
#define SKIFF_FAULT_TRACE_H

#include <string>
#include <vector>

// The steps that tests/fault/skiff_fault_interposer.c numbered in one run:
// every file-changing call below the watched directory, in order.
struct skiff_fault_step {
    int number;
    std::string call;
    std::string path;  // "<from> -> <to>" for a rename
};

std::vector<skiff_fault_step> skiff_read_fault_trace(const std::string &path);

// "step 12: rename download.tmp -> skiff_v0001", for messages.
std::string skiff_describe_fault_step(const skiff_fault_step &step);

// The renames that could be lost or torn by a power cut: a file renamed into
// place without an fsync since it was last opened or written, and a rename
// onto manifest_path while a file renamed into build_directory earlier has
// not been made durable by an fsync of that directory. One text per fault.
std::vector<std::string> skiff_unsynced_renames(const std::vector<skiff_fault_step> &steps,
                                                const std::string &build_directory,
                                                const std::string &manifest_path);

#endif
