/*
 * Checks a published tree against its remote manifest. skiff_publish_verify reads the manifest
 * under the tree's root, inflates it with a size bound and parses its entries, then checks every
 * entry in order. A name seen before is counted as a problem without touching its file. Any other
 * entry goes through verify_file, which vets the name and hash text, compares the stat size, then
 * hashes the file's bytes and compares size and SHA-256 again. Problems are reported and counted
 * one by one, so a single run lists every difference before the summary line.
 */
#include "skiff_publish_verify.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <vector>

#include "skiff_publish_files.h"
#include "skiff_publish_manifest.h"
#include "skiff_publish_names.h"
#include "skiff_publish_report.h"
#include "zell_debug_log.h"

// Far above any real manifest (about 1 KiB a file), low enough that a
// corrupt or hostile one cannot exhaust memory.
static const size_t longest_manifest = 64 * 1024 * 1024;

// Reads a little over limit bytes at most: the loop stops as soon as the text held exceeds limit,
// so an oversized file is rejected after one extra buffer instead of being read whole. A file of
// exactly limit bytes is accepted.
static int read_whole_file(const std::string &path, size_t limit, std::string *bytes)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return skiff_publish_fail("cannot read '" + skiff_publish_printable(path) + "': " + strerror(errno) + ".");
    char buffer[1 << 16];
    size_t count;
    bytes->clear();
    while (bytes->size() <= limit && (count = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, count);
    // Taken before fclose, since a closed stream can no longer be asked.
    int failed = ferror(file);
    fclose(file);
    if (failed)
        return skiff_publish_fail("cannot read '" + skiff_publish_printable(path) + "'.");
    if (bytes->size() > limit)
        return skiff_publish_fail("'" + skiff_publish_printable(path) + "' is larger than any manifest.");
    return 1;
}

// Passes only 64 lower-case hex digits, the text form of a 32-byte digest; upper-case digits are
// rejected.
static int is_sha256_text(const std::string &hash)
{
    return hash.size() == 64 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

static int file_problem(const skiff_published_file &entry, const std::string &what)
{
    return skiff_publish_fail("'" + skiff_publish_printable(entry.name) + "': " + what);
}

// One listed file against its entry: 1 when it matches, else 0 after a
// report of the difference.
static int verify_file(const std::string &root, const skiff_published_file &entry)
{
    // The name is vetted before it is joined to root, so a rejected name never reaches stat or
    // fopen.
    const char *reason = skiff_publish_unsafe_name_reason(entry.name);
    if (reason != nullptr)
        return file_problem(entry, std::string("a name the launcher would not install safely (") + reason + ").");
    if (!is_sha256_text(entry.hash))
        return file_problem(entry, "the manifest's hash '" + skiff_publish_printable(entry.hash) +
                                       "' is not a SHA-256 hash.");
    std::string path = root + "/" + entry.name;
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return file_problem(entry, std::string("missing (") + strerror(errno) + ").");
    if (!S_ISREG(status.st_mode))
        return file_problem(entry, "not a regular file.");
    // A stat size that already differs is reported without reading the file.
    if ((int64_t)status.st_size != entry.size)
        return file_problem(entry, "size " + std::to_string((long long)status.st_size) + ", the manifest says " +
                                       std::to_string((long long)entry.size) + ".");
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return file_problem(entry, std::string("cannot be read (") + strerror(errno) + ").");
    skiff_publish_progress progress;
    progress.start("checking", entry.name, (int64_t)status.st_size);
    int64_t size = 0;
    std::string hash;
    int read = skiff_publish_hash_stream(file, nullptr, &progress, &size, &hash);
    fclose(file);
    if (!read)
        return file_problem(entry, "cannot be read.");
    // Compared again on the bytes actually hashed, since the file can change between stat and the
    // read.
    if (size != entry.size)
        return file_problem(entry, "size " + std::to_string((long long)size) + ", the manifest says " +
                                       std::to_string((long long)entry.size) + ".");
    if (hash != entry.hash)
        return file_problem(entry, "SHA-256 " + hash + ", the manifest says " + entry.hash + ".");
    return 1;
}

// The manifest's entries, read from the tree. 1, or 0 after a report.
static int read_manifest(const std::string &root, std::vector<skiff_published_file> *entries)
{
    std::string path = root + "/" + skiff_publish_manifest_name;
    std::string compressed;
    if (!read_whole_file(path, longest_manifest, &compressed))
        return 0;
    std::string text;
    // Inflation is bounded by the same limit as the compressed file.
    if (!skiff_publish_gunzip(compressed, longest_manifest, &text))
        return skiff_publish_fail("'" + skiff_publish_printable(path) + "' is not a complete gzip stream.");
    if (!skiff_publish_parse_manifest(text, entries))
        return 0;
    // A manifest that parses to no entries is a failure, not an empty tree.
    if (entries->empty())
        return skiff_publish_fail("'" + skiff_publish_printable(path) + "' lists no files.");
    return 1;
}

int skiff_publish_verify(const std::string &server_dir)
{
    // The publisher speaks on the terminal; the library's own log would
    // repeat parse errors on standard output.
    zell_debug_messages_disable();
    std::string root = server_dir + "/" + skiff_publish_root_path;
    std::vector<skiff_published_file> entries;
    if (!read_manifest(root, &entries))
        return 0;
    std::set<std::string> seen;
    size_t bad = 0;
    for (const skiff_published_file &entry : entries) {
        // insert gives false for a name already seen, so the second and later copies count as
        // problems and their files are not checked again.
        if (!seen.insert(entry.name).second)
            bad += !file_problem(entry, "listed twice in the manifest.");
        else
            bad += !verify_file(root, entry);
    }
    // For example, two bad entries out of five print "2 of 5 files differ".
    if (bad > 0) {
        fprintf(stderr, "%s: %zu of %zu files differ from the manifest in %s\n", skiff_publish_program, bad,
                entries.size(), root.c_str());
        return 0;
    }
    printf("%s: verified %zu file%s in %s\n", skiff_publish_program, entries.size(), entries.size() == 1 ? "" : "s",
           root.c_str());
    return 1;
}
