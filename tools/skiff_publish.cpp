// Publishes client builds for the launcher's updater: copies them into a
// server tree and writes the gzip-compressed remote manifest beside them.
// Run with --help for the command line.

#include <dirent.h>
#include <errno.h>
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ovu_file_manifest.h"
#include "skiff_publish_sign.h"

namespace {

const char program[] = "skiff_publish";
const char root_path[] = "downloads/skiff_v3";
const char manifest_name[] = "manifest_linux64_executables.txt.gz";

// Files the launcher keeps in its executables directory beside the builds; a
// build of one of these names would overwrite them.
const char *const launcher_files[] = { "update_manifest.lst", "update_manifest.lst.tmp", "lock.tmp",
                                       "download.tmp" };

// The launcher reads its local manifest in lines of at most 1023 characters:
// a 64-digit hash, a blank, a size field of 10, a blank and the name.
const size_t longest_name = 1023 - 64 - 1 - 10 - 1;

const char usage_text[] =
    "usage: skiff_publish [-h|--help] [--sign SECRET_KEY [--version V] [--expires-days D]]\n"
    "                     BUILD_DIR SERVER_DIR [NAME...]\n"
    "\n"
    "Publishes client builds for the launcher's updater.\n"
    "\n"
    "Each NAME is a path relative to BUILD_DIR; without NAMEs every regular\n"
    "file below BUILD_DIR is published (symbolic links to files are followed,\n"
    "those to directories are not). Each file is copied to\n"
    "SERVER_DIR/downloads/skiff_v3/NAME, and then the remote manifest\n"
    "SERVER_DIR/downloads/skiff_v3/manifest_linux64_executables.txt.gz is\n"
    "written: one line per published file with its SHA-256 hash (64 lowercase\n"
    "hex digits), its size in bytes and its name, in descending byte-wise order\n"
    "of the names. The launcher installs the first ordinary build and the first\n"
    "beta build (a name containing \"beta\") of that list, so name the builds\n"
    "such that newer ones sort higher byte by byte (skiff_20261212, skiff_v010).\n"
    "The manifest lists exactly the files of this run; older files in\n"
    "SERVER_DIR stay on disk but are no longer offered.\n"
    "\n"
    "Every file is written to a temporary file and renamed into place, and the\n"
    "manifest is replaced last, so a reader never sees a half-written one.\n"
    "\n"
    "Names the launcher could not install safely are refused before anything\n"
    "is written: an empty name or component, a \".\" or \"..\" component, a\n"
    "leading \"/\", control characters, \"%\", \"?\" or \"#\" (the launcher's request\n"
    "would name another file), leading or trailing blanks, names of more than\n"
    "947 bytes, the manifest's own name, the names of the launcher's own files\n"
    "(update_manifest.lst, update_manifest.lst.tmp, lock.tmp, download.tmp) as\n"
    "a name or its first directory, and files of 2 GiB or more.\n"
    "\n"
    "With --sign, the manifest is then signed with SECRET_KEY (minisign's\n"
    "secret-key format; an encrypted key takes its password from\n"
    "SKIFF_SIGN_PASSWORD, else asks on the terminal) into\n"
    "manifest_linux64_executables.txt.gz.minisig, whose trusted comment reads\n"
    "\"skiff-manifest version=V expires=T size=S\": V defaults to the current\n"
    "Unix time and must grow with every publication, T is D days (default 30)\n"
    "from now, S the manifest's size. A launcher built with the matching public\n"
    "key installs nothing else; sign again before T.\n"
    "\n"
    "Serve SERVER_DIR with: scripts/update-server start SERVER_DIR\n"
    "\n"
    "Exit status: 0 when published, 1 on an error (refused name, unreadable\n"
    "build, write failure), 2 on a usage error.\n";

struct published_file {
    std::string name;
    std::string source;
    std::string hash;
    int64_t size;
};

// The name as it can be shown on a terminal: control bytes as \xNN.
std::string printable(const std::string &name)
{
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += (char)c;
        }
    }
    return shown;
}

int fail(const std::string &message)
{
    fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 0;
}

// Why the launcher could not install a file of this name, or null when it can.
const char *unsafe_name_reason(const std::string &name)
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
    if (name == manifest_name)
        return "the manifest's own name";
    // A directory of such a name would block the launcher's file as well.
    std::string first_component = name.substr(0, name.find('/'));
    for (const char *reserved : launcher_files) {
        if (first_component == reserved)
            return "a file name the launcher keeps for itself";
    }
    return nullptr;
}

int collect_tree(const std::string &build_dir, const std::string &prefix, std::vector<std::string> *names)
{
    std::string directory = prefix.empty() ? build_dir : build_dir + "/" + prefix;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return fail("cannot read directory '" + printable(directory) + "': " + strerror(errno) + ".");
    int ok = 1;
    while (struct dirent *item = readdir(dir)) {
        std::string entry_name = item->d_name;
        if (entry_name == "." || entry_name == "..")
            continue;
        std::string name = prefix.empty() ? entry_name : prefix + "/" + entry_name;
        std::string path = build_dir + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            ok = fail("cannot examine '" + printable(path) + "': " + strerror(errno) + ".");
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!collect_tree(build_dir, name, names)) {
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
            fprintf(stderr, "%s: skipping '%s': not a regular file.\n", program, printable(path).c_str());
    }
    closedir(dir);
    return ok;
}

int check_names(const std::string &build_dir, const std::vector<std::string> &names,
                std::vector<published_file> *files)
{
    int ok = 1;
    for (const std::string &name : names) {
        const char *reason = unsafe_name_reason(name);
        if (reason != nullptr) {
            ok = fail("refusing name '" + printable(name) + "': " + reason + ".");
            continue;
        }
        std::string source = build_dir + "/" + name;
        struct stat status;
        if (stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            ok = fail("'" + printable(source) + "' is not a regular file.");
            continue;
        }
        if (status.st_size > INT32_MAX) {
            ok = fail("refusing name '" + printable(name) + "': 2 GiB or larger.");
            continue;
        }
        files->push_back({ name, source, std::string(), 0 });
    }
    return ok;
}

// A temporary file beside final_path, to be renamed over it once complete.
FILE *open_temporary(const std::string &final_path, std::string *temporary_path)
{
    std::string pattern = final_path + ".publish-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        fail("cannot create a temporary file beside '" + printable(final_path) + "': " + strerror(errno) + ".");
        return nullptr;
    }
    *temporary_path = name.data();
    fchmod(fd, 0644);
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        fail("cannot open '" + printable(*temporary_path) + "': " + strerror(errno) + ".");
        close(fd);
        unlink(temporary_path->c_str());
    }
    return file;
}

// Flushes, syncs and closes the temporary file, then renames it into place.
// On any failure the temporary file is removed and final_path is untouched;
// a caller that passes written 0 has reported its own failure.
int finish_temporary(FILE *file, int written, const std::string &temporary_path, const std::string &final_path)
{
    int error = 0;
    if (written && (fflush(file) != 0 || fsync(fileno(file)) != 0))
        error = errno;
    if (fclose(file) != 0 && error == 0)
        error = errno;
    if (written && error == 0 && rename(temporary_path.c_str(), final_path.c_str()) != 0)
        error = errno;
    if (written && error == 0)
        return 1;
    unlink(temporary_path.c_str());
    if (written)
        fail("cannot write '" + printable(final_path) + "': " + strerror(error) + ".");
    return 0;
}

std::string hex_text(const unsigned char *bytes, unsigned int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Streams the source into the temporary file, hashing what was copied, so the
// published hash and size always describe the published bytes.
int copy_and_hash(FILE *source, FILE *target, int64_t *size, std::string *hash)
{
    static unsigned char buffer[1 << 16];
    EVP_MD_CTX *digest = EVP_MD_CTX_new();
    int ok = digest != nullptr && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
    *size = 0;
    while (ok) {
        size_t count = fread(buffer, 1, sizeof buffer, source);
        if (count > 0 && (fwrite(buffer, 1, count, target) != count || !EVP_DigestUpdate(digest, buffer, count)))
            ok = 0;
        *size += (int64_t)count;
        if (count < sizeof buffer)
            break;
    }
    if (ferror(source))
        ok = 0;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ok && EVP_DigestFinal_ex(digest, value, &length))
        *hash = hex_text(value, length);
    else
        ok = 0;
    EVP_MD_CTX_free(digest);
    return ok;
}

int make_parent_directory(const std::string &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return fail("cannot create the directory of '" + printable(path) + "': " + error.message() + ".");
    return 1;
}

int publish_file(published_file *file, const std::string &target_root)
{
    std::string target = target_root + "/" + file->name;
    if (!make_parent_directory(target))
        return 0;
    FILE *source = fopen(file->source.c_str(), "rb");
    if (source == nullptr)
        return fail("cannot read '" + printable(file->source) + "': " + strerror(errno) + ".");
    std::string temporary;
    FILE *output = open_temporary(target, &temporary);
    if (output == nullptr) {
        fclose(source);
        return 0;
    }
    int written = copy_and_hash(source, output, &file->size, &file->hash);
    if (!written)
        fail("cannot copy '" + printable(file->source) + "' to '" + printable(temporary) + "': " + strerror(errno) + ".");
    fclose(source);
    if (written && file->size > INT32_MAX)
        written = fail("refusing name '" + printable(file->name) + "': it grew to 2 GiB or more.");
    return finish_temporary(output, written, temporary, target);
}

int gzip_bytes(const char *text, size_t length, std::vector<unsigned char> *compressed)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Window bits 15 + 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail("cannot start the compressor.");
    compressed->resize(deflateBound(&stream, (uLong)length));
    stream.next_in = (Bytef *)text;
    stream.avail_in = (uInt)length;
    stream.next_out = compressed->data();
    stream.avail_out = (uInt)compressed->size();
    int result = deflate(&stream, Z_FINISH);
    compressed->resize(compressed->size() - stream.avail_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return fail("cannot compress the manifest.");
    return 1;
}

// The manifest text, written by the updater's own manifest writer. Merging in
// ascending order puts each name at the head, so the list ends up descending.
int manifest_text(const std::vector<published_file> &files, std::string *text)
{
    ovu_file_manifest manifest;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        ovu_manifest_entry entry = { (char *)file->name.c_str(), (char *)file->hash.c_str(), (int32_t)file->size,
                                     nullptr };
        if (!manifest.merge_entry(&entry))
            return fail("out of memory.");
    }
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    if (stream == nullptr)
        return fail("out of memory.");
    int written = manifest.save_format(stream);
    if (fclose(stream) != 0)
        written = 0;
    if (written)
        text->assign(buffer, length);
    free(buffer);
    return written ? 1 : fail("cannot format the manifest.");
}

int write_manifest(const std::vector<published_file> &files, const std::string &target_root)
{
    std::string text;
    std::vector<unsigned char> compressed;
    if (!manifest_text(files, &text) || !gzip_bytes(text.data(), text.size(), &compressed))
        return 0;
    std::string target = target_root + "/" + manifest_name;
    std::string temporary;
    FILE *output = open_temporary(target, &temporary);
    if (output == nullptr)
        return 0;
    int written = fwrite(compressed.data(), 1, compressed.size(), output) == compressed.size();
    if (!written)
        fail("cannot write '" + printable(temporary) + "': " + strerror(errno) + ".");
    return finish_temporary(output, written, temporary, target);
}

bool descending_bytewise(const published_file &a, const published_file &b)
{
    return strcmp(a.name.c_str(), b.name.c_str()) > 0;
}

// The server tree's root must not lie in the build directory, or publishing
// would read its own output.
int check_directories(const std::string &build_dir, const std::string &target_root)
{
    std::error_code error;
    std::filesystem::create_directories(target_root, error);
    if (error)
        return fail("cannot create '" + printable(target_root) + "': " + error.message() + ".");
    char *build_real = realpath(build_dir.c_str(), nullptr);
    char *target_real = realpath(target_root.c_str(), nullptr);
    int ok = 1;
    if (build_real == nullptr || target_real == nullptr) {
        ok = fail("cannot resolve '" + printable(build_real == nullptr ? build_dir : target_root) + "'.");
    } else {
        std::string build = build_real;
        std::string target = target_real;
        if (target == build || target.compare(0, build.size() + 1, build + "/") == 0)
            ok = fail("the server tree '" + printable(target) + "' lies inside BUILD_DIR.");
    }
    free(build_real);
    free(target_real);
    return ok;
}

int publish(const std::string &build_dir, const std::string &server_dir, std::vector<std::string> names,
            const skiff_sign_request &sign_request)
{
    struct stat status;
    if (stat(build_dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail("'" + printable(build_dir) + "' is not a directory.");
    if (names.empty() && !collect_tree(build_dir, "", &names))
        return 0;
    if (names.empty())
        return fail("nothing to publish in '" + printable(build_dir) + "'.");
    std::vector<published_file> files;
    if (!check_names(build_dir, names, &files))
        return 0;
    std::sort(files.begin(), files.end(), descending_bytewise);
    for (size_t i = 1; i < files.size(); i++) {
        if (files[i].name == files[i - 1].name)
            return fail("'" + printable(files[i].name) + "' is named twice.");
    }
    std::string target_root = server_dir + "/" + root_path;
    if (!check_directories(build_dir, target_root))
        return 0;
    for (published_file &file : files) {
        if (!publish_file(&file, target_root))
            return 0;
    }
    if (!write_manifest(files, target_root))
        return 0;
    if (!sign_request.secret_key_path.empty() &&
        !skiff_sign_manifest(sign_request, target_root + "/" + manifest_name))
        return 0;
    for (const published_file &file : files)
        printf("%s %10lld %s\n", file.hash.c_str(), (long long)file.size, printable(file.name).c_str());
    printf("%s: published %zu file%s into %s\n", program, files.size(), files.size() == 1 ? "" : "s",
           target_root.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments;
    skiff_sign_request sign_request;
    skiff_sign_request_init(&sign_request);
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        if (!options_done && (argument == "-h" || argument == "--help")) {
            fputs(usage_text, stdout);
            return 0;
        }
        if (!options_done && argument == "--") {
            options_done = true;
            continue;
        }
        int sign_option = options_done ? 0 : skiff_sign_take_option(argc, argv, &i, &sign_request);
        if (sign_option < 0)
            return 2;
        if (sign_option > 0)
            continue;
        if (!options_done && argument.size() > 1 && argument[0] == '-') {
            fprintf(stderr, "%s: unknown option '%s'.\n%s", program, printable(argument).c_str(), usage_text);
            return 2;
        }
        arguments.push_back(argument);
    }
    if (arguments.size() < 2) {
        fputs(usage_text, stderr);
        return 2;
    }
    if (!skiff_sign_request_complete(sign_request))
        return 2;
    std::vector<std::string> names(arguments.begin() + 2, arguments.end());
    if (!sign_request.secret_key_path.empty() && !skiff_sign_read_key(&sign_request))
        return 1;
    int published = publish(arguments[0], arguments[1], names, sign_request);
    skiff_sign_request_release(&sign_request);
    return published ? 0 : 1;
}
