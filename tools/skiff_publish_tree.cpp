/*
 * Publishes a build into the server tree in a fixed order. gather_files collects, checks and sorts
 * every name before anything is touched, check_directories creates the root and keeps it outside
 * the build, and publish_file copies and hashes each file. The manifest is written only after
 * every file is in place. A dry run takes the same path, hashing without creating or writing
 * anything, and prints the same listing.
 */
#include "skiff_publish_tree.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "skiff_publish_files.h"
#include "skiff_publish_manifest.h"
#include "skiff_publish_names.h"
#include "skiff_publish_report.h"

// The server tree's root must not lie in the build directory, or publishing
// would read its own output. A dry run creates nothing, so the part of the
// root that does not exist yet is taken as written.
static int check_directories(const std::string &build_dir, const std::string &target_root, bool dry_run)
{
    // In a dry run create_directories is skipped, so error stays clear.
    std::error_code error;
    if (!dry_run)
        std::filesystem::create_directories(target_root, error);
    if (error)
        return skiff_publish_fail("cannot create '" + skiff_publish_printable(target_root) + "': " +
                                  error.message() + ".");
    std::error_code build_error;
    std::error_code target_error;
    std::string build = std::filesystem::weakly_canonical(build_dir, build_error).string();
    std::string target = std::filesystem::weakly_canonical(target_root, target_error).string();
    if (build_error || target_error)
        return skiff_publish_fail("cannot resolve '" + skiff_publish_printable(build_error ? build_dir : target_root) +
                                  "'.");
    // Comparing against build + "/" keeps a sibling such as /srv/build2 from counting as inside
    // /srv/build, while /srv/build/out does count.
    if (target == build || target.compare(0, build.size() + 1, build + "/") == 0)
        return skiff_publish_fail("the server tree '" + skiff_publish_printable(target) + "' lies inside BUILD_DIR.");
    return 1;
}

// Reads the build once: copied into place (not in a dry run) and hashed on
// the way, so the size and hash describe the published bytes.
static int publish_file(skiff_published_file *file, const std::string &target_root, bool dry_run)
{
    std::string target = target_root + "/" + file->name;
    if (!dry_run && !skiff_publish_make_parent_directory(target))
        return 0;
    FILE *source = fopen(file->source.c_str(), "rb");
    if (source == nullptr)
        return skiff_publish_fail("cannot read '" + skiff_publish_printable(file->source) + "': " +
                                  strerror(errno) + ".");
    std::string temporary;
    FILE *output = dry_run ? nullptr : skiff_publish_open_temporary(target, &temporary);
    if (!dry_run && output == nullptr) {
        fclose(source);
        return 0;
    }
    struct stat status;
    skiff_publish_progress progress;
    // The fstat size only decides whether progress is shown; a failed fstat gives 0, which shows
    // nothing. In a dry run output is null.
    progress.start("hashing", file->name, fstat(fileno(source), &status) == 0 ? (int64_t)status.st_size : 0);
    int written = skiff_publish_hash_stream(source, output, &progress, &file->size, &file->hash);
    if (!written && dry_run)
        skiff_publish_fail("cannot read '" + skiff_publish_printable(file->source) + "': " + strerror(errno) + ".");
    else if (!written)
        skiff_publish_fail("cannot copy '" + skiff_publish_printable(file->source) + "' to '" +
                           skiff_publish_printable(temporary) + "': " + strerror(errno) + ".");
    fclose(source);
    // The size is checked again after reading, because the file may have grown since
    // skiff_publish_check_names measured it.
    if (written && file->size > INT32_MAX)
        written = skiff_publish_fail("refusing name '" + skiff_publish_printable(file->name) +
                                     "': it grew to 2 GiB or more.");
    if (dry_run)
        return written;
    return skiff_publish_finish_temporary(output, written, temporary, target);
}

// strcmp orders names by unsigned bytes, and reversing it puts the highest name first, which is
// the manifest's order. Names hold no NUL, so the whole name is compared.
static bool descending_bytewise(const skiff_published_file &a, const skiff_published_file &b)
{
    return strcmp(a.name.c_str(), b.name.c_str()) > 0;
}

// names is taken by value, so the collected tree is appended to this copy; an empty list means the
// whole build directory.
static int gather_files(const std::string &build_dir, std::vector<std::string> names,
                        std::vector<skiff_published_file> *files)
{
    struct stat status;
    if (stat(build_dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return skiff_publish_fail("'" + skiff_publish_printable(build_dir) + "' is not a directory.");
    if (names.empty() && !skiff_publish_collect_tree(build_dir, "", &names))
        return 0;
    if (names.empty())
        return skiff_publish_fail("nothing to publish in '" + skiff_publish_printable(build_dir) + "'.");
    if (!skiff_publish_check_names(build_dir, names, files))
        return 0;
    std::sort(files->begin(), files->end(), descending_bytewise);
    // Sorting brings equal names together, so one pass over neighbours finds any name listed
    // twice.
    for (size_t i = 1; i < files->size(); i++) {
        if ((*files)[i].name == (*files)[i - 1].name)
            return skiff_publish_fail("'" + skiff_publish_printable((*files)[i].name) + "' is named twice.");
    }
    return 1;
}

int skiff_publish_tree(const std::string &build_dir, const std::string &server_dir, std::vector<std::string> names,
                       bool dry_run)
{
    std::vector<skiff_published_file> files;
    if (!gather_files(build_dir, names, &files))
        return 0;
    // Files are gathered before the root is created, so a refused name leaves the server tree
    // untouched.
    std::string target_root = server_dir + "/" + skiff_publish_root_path;
    if (!check_directories(build_dir, target_root, dry_run))
        return 0;
    for (skiff_published_file &file : files) {
        if (!publish_file(&file, target_root, dry_run))
            return 0;
    }
    // The manifest comes after every file, so it never lists a file not yet copied; a failure
    // partway returns before the manifest is rewritten.
    if (!dry_run && !skiff_publish_write_manifest(files, target_root))
        return 0;
    // Each line holds the hash, a size 10 wide and the printable name, the same fields as the
    // launcher's manifest lines.
    for (const skiff_published_file &file : files)
        printf("%s %10lld %s\n", file.hash.c_str(), (long long)file.size, skiff_publish_printable(file.name).c_str());
    printf("%s: %s %zu file%s into %s\n", skiff_publish_program, dry_run ? "would publish" : "published", files.size(),
           files.size() == 1 ? "" : "s", target_root.c_str());
    return 1;
}
