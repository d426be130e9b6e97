/*
 * Decides which build files may be published and under which names. skiff_publish_collect_tree
 * walks the build directory into relative names. skiff_publish_check_names passes each name
 * through skiff_publish_unsafe_name_reason and stat and turns it into a skiff_published_file whose
 * hash is empty and size zero; those two are filled later, when the file is read. The rules follow
 * what the launcher can request from the server and store beside its own working files.
 */
#include "skiff_publish_names.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "skiff_publish_report.h"

// Joined below the server directory to form the published root, under which every name is
// relative.
const char skiff_publish_root_path[] = "downloads/skiff_v3";
const char skiff_publish_manifest_name[] = "manifest_linux64_executables.txt.gz";

// Files the launcher keeps in its executables directory beside the builds; a
// build of one of these names would overwrite them.
static const char *const launcher_files[] = { "update_manifest.lst", "update_manifest.lst.tmp", "lock.tmp",
                                              "download.tmp" };

// The launcher reads its local manifest in lines of at most 1023 characters:
// a 64-digit hash, a blank, a size field of 10, a blank and the name.
static const size_t longest_name = 1023 - 64 - 1 - 10 - 1;

// Splits on every '/' and rejects an empty, "." or ".." piece. The loop runs while start <= size,
// so a trailing slash still yields one last empty piece: for "a/" the second pass has start 2 and
// end 2 and returns "empty path component". After the final piece start becomes size + 1 and the
// loop ends.
static const char *unsafe_component_reason(const std::string &name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string component = name.substr(start, end - start);
        if (component.empty())
            return "empty path component";
        if (component == "." || component == "..")
            return "\".\" or \"..\" component";
        start = end + 1;
    }
    return nullptr;
}

// The checks run in a fixed order and the first failure is the reason returned. The length limit
// is what the launcher's 1023-character line leaves: 1023 - 64 - 1 - 10 - 1 = 947. Control bytes,
// NUL among them, are refused, so every accepted name is a single C string.
const char *skiff_publish_unsafe_name_reason(const std::string &name)
{
    if (name.empty())
        return "empty name";
    if (name.size() > longest_name)
        return "name longer than 947 bytes";
    if (name[0] == '/')
        return "absolute path";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return "control character";
        // The launcher sends these bytes unencoded in its request, where the
        // server reads them as an escape, a query or a fragment and so
        // answers with another file.
        if (c == '%' || c == '?' || c == '#')
            return "'%', '?' or '#', which the update request cannot carry";
    }
    if (name.front() == ' ' || name.back() == ' ')
        return "leading or trailing blank";
    const char *component_reason = unsafe_component_reason(name);
    if (component_reason != nullptr)
        return component_reason;
    if (name == skiff_publish_manifest_name)
        return "the manifest's own name";
    // A directory of such a name would block the launcher's file as well.
    std::string first_component = name.substr(0, name.find('/'));
    for (const char *reserved : launcher_files) {
        if (first_component == reserved)
            return "a file name the launcher keeps for itself";
    }
    return nullptr;
}

// Recurses with a growing prefix, so each appended name is relative to build_dir with '/' between
// its parts. lstat decides recursion, so a link to a directory is never descended. A link is then
// resolved with stat, and a dangling one gets mode 0 and is skipped with a message like any other
// entry that is not a regular file. The first failure stops the walk, but the directory is still
// closed and names found before it stay appended.
int skiff_publish_collect_tree(const std::string &build_dir, const std::string &prefix,
                               std::vector<std::string> *names)
{
    std::string directory = prefix.empty() ? build_dir : build_dir + "/" + prefix;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return skiff_publish_fail("cannot read directory '" + skiff_publish_printable(directory) +
                                  "': " + strerror(errno) + ".");
    int ok = 1;
    while (struct dirent *item = readdir(dir)) {
        std::string entry_name = item->d_name;
        if (entry_name == "." || entry_name == "..")
            continue;
        std::string name = prefix.empty() ? entry_name : prefix + "/" + entry_name;
        std::string path = build_dir + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            ok = skiff_publish_fail("cannot examine '" + skiff_publish_printable(path) + "': " + strerror(errno) +
                                    ".");
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!skiff_publish_collect_tree(build_dir, name, names)) {
                ok = 0;
                break;
            }
            continue;
        }
        if (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0)
            status.st_mode = 0;
        if (S_ISREG(status.st_mode))
            names->push_back(name);
        else
            fprintf(stderr, "%s: skipping '%s': not a regular file.\n", skiff_publish_program,
                    skiff_publish_printable(path).c_str());
    }
    closedir(dir);
    return ok;
}

// Every name is checked even after one fails, so a single run reports every refusal, and files
// receives only the accepted ones. stat follows links here, so a link is measured by its target.
int skiff_publish_check_names(const std::string &build_dir, const std::vector<std::string> &names,
                              std::vector<skiff_published_file> *files)
{
    int ok = 1;
    for (const std::string &name : names) {
        const char *reason = skiff_publish_unsafe_name_reason(name);
        if (reason != nullptr) {
            ok = skiff_publish_fail("refusing name '" + skiff_publish_printable(name) + "': " + reason + ".");
            continue;
        }
        std::string source = build_dir + "/" + name;
        struct stat status;
        if (stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            ok = skiff_publish_fail("'" + skiff_publish_printable(source) + "' is not a regular file.");
            continue;
        }
        if (status.st_size > INT32_MAX) {
            ok = skiff_publish_fail("refusing name '" + skiff_publish_printable(name) + "': 2 GiB or larger.");
            continue;
        }
        files->push_back({ name, source, std::string(), 0 });
    }
    return ok;
}
