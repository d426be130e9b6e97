/*
 * Reads a step trace into skiff_fault_step records, formats one step for messages, and checks a
 * run's steps for renames a power cut could lose or tear. skiff_unsynced_renames walks the steps
 * once, in order. For each path it keeps whether an fsync followed the last call that changed its
 * contents. It also keeps one flag for a file renamed into the build directory since that
 * directory was last synced.
 */
#include "skiff_fault_trace.h"

#include <map>
#include <sstream>

#include "skiff_log_capture.h"

std::vector<skiff_fault_step> skiff_read_fault_trace(const std::string &path)
{
    std::vector<skiff_fault_step> steps;
    std::istringstream lines(skiff_read_file(path));
    // One record is reused; each round overwrites all three fields before it is pushed.
    skiff_fault_step step;
    // Reading stops at the first line whose number or call will not parse, and later lines are
    // dropped. getline takes the rest of the line, spaces included, so "a -> b" stays whole.
    while (lines >> step.number >> step.call && std::getline(lines, step.path)) {
        // Drops the single space that >> left before the path, so "12 rename a -> b" gives path "a
        // -> b".
        step.path.erase(0, 1);
        steps.push_back(step);
    }
    return steps;
}

static std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    // No slash gives "."; "/x" gives an empty string.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

static void split_rename(const std::string &paths, std::string *from, std::string *to)
{
    // Without " -> ", from is the whole text and to is empty.
    size_t arrow = paths.find(" -> ");
    *from = paths.substr(0, arrow);
    *to = arrow == std::string::npos ? "" : paths.substr(arrow + 4);
}

std::string skiff_describe_fault_step(const skiff_fault_step &step)
{
    std::string what = base_name(step.path);
    if (step.call == "rename") {
        std::string from, to;
        split_rename(step.path, &from, &to);
        what = base_name(from) + " -> " + base_name(to);
    }
    return "step " + std::to_string(step.number) + ": " + step.call + " " + what;
}

static bool changes_contents(const std::string &call)
{
    // Opening counts as a change, so a file opened again after its fsync is unsynced until it is
    // synced once more.
    return call == "open" || call == "fopen" || call == "write" || call == "fwrite" || call == "fputs" ||
           call == "fputc" || call == "putc" || call == "fprintf";
}

std::vector<std::string> skiff_unsynced_renames(const std::vector<skiff_fault_step> &steps,
                                                const std::string &build_directory,
                                                const std::string &manifest_path)
{
    std::vector<std::string> faults;
    // operator[] inserts false, so a path never seen before counts as unsynced.
    std::map<std::string, bool> synced;
    bool build_renamed_since_directory_sync = false;
    for (const skiff_fault_step &step : steps) {
        if (changes_contents(step.call))
            synced[step.path] = false;
        if (step.call == "fsync" || step.call == "fdatasync") {
            synced[step.path] = true;
            // The match is exact, so build_directory must be spelled as the trace spells it.
            if (step.path == build_directory)
                build_renamed_since_directory_sync = false;
        }
        if (step.call != "rename")
            continue;
        std::string from, to;
        split_rename(step.path, &from, &to);
        // Example: open, write, then fsync of download.tmp before renaming download.tmp to
        // build/skiff_v0001 raises nothing here, but sets the flag for the build directory.
        if (!synced[from])
            faults.push_back(skiff_describe_fault_step(step) + ": renamed without an fsync of its bytes");
        // Continuing that example: renaming onto manifest_path before any fsync of build_directory
        // gives this fault. A rename onto the manifest neither sets nor clears the flag, and
        // renames into other directories are ignored.
        if (to == manifest_path && build_renamed_since_directory_sync)
            faults.push_back(skiff_describe_fault_step(step) +
                             ": the manifest is saved before the directory holding its files is synced");
        else if (to != manifest_path && directory_of(to) == build_directory)
            build_renamed_since_directory_sync = true;
    }
    return faults;
}
