/*
 * Turns the list of published files into the gzip-compressed remote manifest and reads one back.
 * skiff_publish_write_manifest formats the entries through ovu_file_manifest, compresses the text,
 * and writes it through a temporary file that replaces the manifest in one rename.
 * skiff_publish_gunzip and skiff_publish_parse_manifest take the reverse path: inflate within a
 * size limit, then split the text into lines and parse each one with the same line parser.
 * Compression and formatting finish in memory before any file is opened.
 */
#include "skiff_publish_manifest.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "ovu_file_manifest.h"
#include "skiff_publish_files.h"
#include "skiff_publish_report.h"

int skiff_publish_gzip(const std::string &text, std::string *compressed)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Window bits 15 + 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return skiff_publish_fail("cannot start the compressor.");
    // deflateBound gives an upper bound on the compressed size, so a single deflate call with
    // Z_FINISH can finish the stream; the string is then cut down to the bytes actually produced.
    compressed->resize(deflateBound(&stream, (uLong)text.size()));
    stream.next_in = (Bytef *)text.data();
    stream.avail_in = (uInt)text.size();
    stream.next_out = (Bytef *)&(*compressed)[0];
    stream.avail_out = (uInt)compressed->size();
    int result = deflate(&stream, Z_FINISH);
    compressed->resize(compressed->size() - stream.avail_out);
    deflateEnd(&stream);
    // Any result other than Z_STREAM_END means the output did not complete, so it is treated as
    // failure even though compressed already holds partial bytes.
    if (result != Z_STREAM_END)
        return skiff_publish_fail("cannot compress the manifest.");
    return 1;
}

// Unlike the other functions here, this returns 0 without a report; the caller decides what to
// say.
int skiff_publish_gunzip(const std::string &compressed, size_t limit, std::string *text)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Window bits 15 + 32: a gzip or a zlib wrapper, as the launcher accepts.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return 0;
    text->clear();
    char buffer[1 << 14];
    stream.next_in = (Bytef *)compressed.data();
    stream.avail_in = (uInt)compressed.size();
    int result = Z_OK;
    // Output is inflated 16 KiB at a time, and the loop stops once the text passes limit. With a
    // limit of 1000, a first chunk of 16384 bytes stops the loop and the function returns 0.
    // Truncated input ends with Z_BUF_ERROR, not Z_STREAM_END, and also returns 0.
    while (result == Z_OK && text->size() <= limit) {
        stream.next_out = (Bytef *)buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        text->append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && text->size() <= limit;
}

// Merging in ascending order puts each name at the head, so the list ends up
// descending.
int skiff_publish_manifest_text(const std::vector<skiff_published_file> &files, std::string *text)
{
    ovu_file_manifest manifest;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        // The entry only borrows the strings held in files, which outlive the merge.
        ovu_manifest_entry entry = { (char *)file->name.c_str(), (char *)file->hash.c_str(), (int32_t)file->size,
                                     nullptr };
        if (!manifest.merge_entry(&entry))
            return skiff_publish_fail("out of memory.");
    }
    char *buffer = nullptr;
    size_t length = 0;
    // open_memstream lets save_format write into a growing memory buffer; the buffer and length
    // are final only after fclose, which is why the text is copied after it.
    FILE *stream = open_memstream(&buffer, &length);
    if (stream == nullptr)
        return skiff_publish_fail("out of memory.");
    int written = manifest.save_format(stream);
    if (fclose(stream) != 0)
        written = 0;
    if (written)
        text->assign(buffer, length);
    free(buffer);
    return written ? 1 : skiff_publish_fail("cannot format the manifest.");
}

int skiff_publish_write_manifest(const std::vector<skiff_published_file> &files, const std::string &target_root)
{
    std::string text;
    std::string compressed;
    // The manifest is formatted and compressed before any temporary file exists, so a failure here
    // leaves nothing on disk.
    if (!skiff_publish_manifest_text(files, &text) || !skiff_publish_gzip(text, &compressed))
        return 0;
    std::string target = target_root + "/" + skiff_publish_manifest_name;
    std::string temporary;
    FILE *output = skiff_publish_open_temporary(target, &temporary);
    if (output == nullptr)
        return 0;
    int written = fwrite(compressed.data(), 1, compressed.size(), output) == compressed.size();
    if (!written)
        skiff_publish_fail("cannot write '" + skiff_publish_printable(temporary) + "': " + strerror(errno) + ".");
    // On a failed write this passes written 0, so the temporary file is deleted and the old
    // manifest stays in place.
    return skiff_publish_finish_temporary(output, written, temporary, target);
}

int skiff_publish_parse_manifest(const std::string &text, std::vector<skiff_published_file> *files)
{
    size_t start = 0;
    int line_number = 0;
    // A final line without a newline is still parsed; a trailing newline ends the loop without
    // producing an empty extra line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line_number++;
        ovu_manifest_entry *entry = nullptr;
        // An embedded NUL would cut the line short at c_str, so it is refused rather than parsed
        // as a shorter line. Line numbers in the report start at 1.
        if (line.find('\0') != std::string::npos || !ovu_parse_manifest_line("manifest", line.c_str(), &entry))
            return skiff_publish_fail("the manifest's line " + std::to_string(line_number) + " is malformed.");
        // A line that the parser accepts without yielding an entry is skipped.
        if (entry == nullptr)
            continue;
        // Entries are appended to whatever files already holds, and the second field is left empty
        // because the manifest does not carry it.
        files->push_back({ entry->name, std::string(), entry->hash, entry->size });
        ovu_manifest_entry_release(entry);
    }
    return 1;
}
