// The remote manifest road without a socket: the body is handed to the
// downloader's two callbacks in network-sized pieces, the way the downloader
// calls them, so that inflation, line cutting and line parsing run as one.
//
// First byte: bit 0 set compresses the rest here (bit 1 picks zlib over gzip,
// bits 2-3 the level) so that the search reaches the line parser; clear hands
// the rest over as the compressed body itself. Bit 4 announces the body's
// length in the progress calls, as a Content-Length does. Bit 5 repeats the
// text 20 times before compressing it, for lines longer than the line buffer
// and pieces that inflate beyond the inflate buffer. Second byte: piece
// size, 1 to 8192 bytes. The same body handed over in 8192-byte pieces must
// give the same entries.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "http_fetch_remote_manifest_data.h"

namespace {

enum { NETWORK_PIECE_MAXIMUM = 8192, TEXT_REPEATS = 20 };

std::vector<unsigned char> compress_body(const uint8_t *data, size_t size, int zlib_header, int level)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, zlib_header ? 15 : 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        abort();
    std::vector<unsigned char> body(deflateBound(&stream, (uLong)size) + 32);
    stream.next_in = (Bytef *)data;
    stream.avail_in = (uInt)size;
    stream.next_out = body.data();
    stream.avail_out = (uInt)body.size();
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        abort();
    body.resize(stream.total_out);
    deflateEnd(&stream);
    return body;
}

// Whatever the input, the entries kept are complete ones and counted right.
void check_records(const http_fetch_remote_manifest_data &fetch)
{
    int32_t count = 0;
    for (const ovu_manifest_entry *entry = fetch.records; entry != nullptr; entry = entry->next) {
        if (entry->name == nullptr || entry->hash == nullptr || strlen(entry->hash) < 10 || entry->name[0] == '\0')
            abort();
        count++;
    }
    if (count != fetch.record_count)
        abort();
}

// Hands the body over as the downloader does: each piece to the data
// callback, then the bytes so far to the progress callback. 1 when every
// piece was taken.
int feed(http_fetch_remote_manifest_data *fetch, const std::vector<unsigned char> &body, size_t piece,
         int32_t expected)
{
    if (inflateInit2(&fetch->stream, OVU_REMOTE_MANIFEST_WINDOW_BITS) != Z_OK)
        abort();
    int taken = 1;
    size_t received = 0;
    if (body.empty())
        http_fetch_remote_manifest_data::download_progress_callback(fetch, 0, expected);
    while (received < body.size()) {
        size_t count = body.size() - received < piece ? body.size() - received : piece;
        if (!http_fetch_remote_manifest_data::download_data_callback(fetch, (const char *)body.data() + received,
                                                                       (int32_t)count)) {
            taken = 0;
            break;
        }
        received += count;
        http_fetch_remote_manifest_data::download_progress_callback(fetch, (int32_t)received, expected);
    }
    inflateEnd(&fetch->stream);
    check_records(*fetch);
    return taken;
}

int same_records(const ovu_manifest_entry *a, const ovu_manifest_entry *b)
{
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (strcmp(a->name, b->name) != 0 || strcmp(a->hash, b->hash) != 0 || a->size != b->size)
            return 0;
    }
    return a == nullptr && b == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t settings = data[0];
    size_t piece = data[1] < 128 ? 1 + (size_t)data[1] : (size_t)(data[1] - 127) * 64;
    std::vector<unsigned char> body;
    static const int levels[4] = { 1, 3, 6, 9 };
    if (settings & 1) {
        std::vector<uint8_t> text(data + 2, data + size);
        for (int i = 1; (settings >> 5) & 1 && i < TEXT_REPEATS; i++)
            text.insert(text.end(), data + 2, data + size);
        body = compress_body(text.data(), text.size(), (settings >> 1) & 1, levels[(settings >> 2) & 3]);
    } else
        body.assign(data + 2, data + size);
    int32_t expected = (settings >> 4) & 1 ? (int32_t)body.size() : -1;

    // How the network cuts the body must not change what it gives. (After a
    // refused piece the fetch keeps nothing, so only the refusal counts.)
    http_fetch_remote_manifest_data in_pieces;
    int pieces_taken = feed(&in_pieces, body, piece, expected);
    http_fetch_remote_manifest_data at_once;
    int whole_taken = feed(&at_once, body, NETWORK_PIECE_MAXIMUM, expected);
    if (pieces_taken != whole_taken)
        abort();
    if (pieces_taken && !same_records(in_pieces.records, at_once.records))
        abort();
    return 0;
}
