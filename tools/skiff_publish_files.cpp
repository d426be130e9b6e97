/*
 * Writes published files so that none is seen half-written, and hashes them as they are read.
 * skiff_publish_open_temporary creates a private file beside the target, the caller writes into
 * it, and skiff_publish_finish_temporary either renames it over the target or deletes it.
 * skiff_publish_hash_stream feeds a source through SHA-256 and, when a copy stream is given, into
 * that temporary file, so the listed hash and size come from the very bytes written.
 * skiff_publish_make_parent_directory creates the target's directories before the temporary file
 * is opened there.
 */
#include "skiff_publish_files.h"

#include <errno.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "skiff_publish_report.h"

FILE *skiff_publish_open_temporary(const std::string &final_path, std::string *temporary_path)
{
    // The temporary file sits in the target's own directory, so the final rename stays within one
    // file system and replaces the target in one step.
    std::string pattern = final_path + ".publish-XXXXXX";
    // mkstemp overwrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern rather than the string's own buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        skiff_publish_fail("cannot create a temporary file beside '" + skiff_publish_printable(final_path) +
                           "': " + strerror(errno) + ".");
        return nullptr;
    }
    *temporary_path = name.data();
    // mkstemp creates the file with mode 0600; widening it to 0644 lets the published file be read
    // by users other than the publisher.
    fchmod(fd, 0644);
    FILE *file = fdopen(fd, "wb");
    // When fdopen fails the descriptor is closed and the empty temporary file removed, so a null
    // return leaves nothing behind, although temporary_path has already been set.
    if (file == nullptr) {
        skiff_publish_fail("cannot open '" + skiff_publish_printable(*temporary_path) + "': " + strerror(errno) +
                           ".");
        close(fd);
        unlink(temporary_path->c_str());
    }
    return file;
}

int skiff_publish_finish_temporary(FILE *file, int written, const std::string &temporary_path,
                                   const std::string &final_path)
{
    int error = 0;
    // Flushing and syncing happen only for a complete write, so the data is on disk before the
    // rename makes it visible; errno keeps the first failure.
    if (written && (fflush(file) != 0 || fsync(fileno(file)) != 0))
        error = errno;
    // The stream is closed on every path, including written 0, so the descriptor is never leaked.
    if (fclose(file) != 0 && error == 0)
        error = errno;
    if (written && error == 0 && rename(temporary_path.c_str(), final_path.c_str()) != 0)
        error = errno;
    if (written && error == 0)
        return 1;
    // Any failure, including a caller's written 0, removes the temporary file; only written 1 adds
    // a report here, since the caller has already reported its own failure.
    unlink(temporary_path.c_str());
    if (written)
        skiff_publish_fail("cannot write '" + skiff_publish_printable(final_path) + "': " + strerror(error) + ".");
    return 0;
}

// Two lowercase digits per byte, high nibble first: 0xA7 becomes "a7", and a 32-byte SHA-256
// digest becomes 64 characters.
static std::string hex_text(const unsigned char *bytes, unsigned int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

int skiff_publish_hash_stream(FILE *source, FILE *copy, skiff_publish_progress *progress, int64_t *size,
                              std::string *hash)
{
    static unsigned char buffer[1 << 16];
    EVP_MD_CTX *digest = EVP_MD_CTX_new();
    int ok = digest != nullptr && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
    *size = 0;
    // A short read ends the loop. A 150000-byte file reads 65536, 65536 and 18928 bytes, and size
    // ends at 150000; a file of exactly 131072 bytes needs a third read that returns 0.
    while (ok) {
        size_t count = fread(buffer, 1, sizeof buffer, source);
        if (count > 0 && copy != nullptr && fwrite(buffer, 1, count, copy) != count)
            ok = 0;
        if (count > 0 && !EVP_DigestUpdate(digest, buffer, count))
            ok = 0;
        *size += (int64_t)count;
        progress->advance(*size);
        if (count < sizeof buffer)
            break;
    }
    // Progress is finished on every path, even when the digest never started and the loop did not
    // run.
    progress->finish();
    // A short read can be either the end of the file or an error; ferror tells them apart.
    if (ferror(source))
        ok = 0;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The hash is assigned only on success, so a failed read leaves the caller's string unchanged.
    if (ok && EVP_DigestFinal_ex(digest, value, &length))
        *hash = hex_text(value, length);
    else
        ok = 0;
    EVP_MD_CTX_free(digest);
    return ok;
}

int skiff_publish_make_parent_directory(const std::string &path)
{
    std::error_code error;
    // create_directories reports no error for directories that already exist; for "a/b/c" it
    // creates "a" and "a/b" as needed.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return skiff_publish_fail("cannot create the directory of '" + skiff_publish_printable(path) +
                                  "': " + error.message() + ".");
    return 1;
}
