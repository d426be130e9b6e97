// The remote manifest road without a socket: the body is handed to the
// downloader's two callbacks in network-sized pieces, the way the downloader
// calls them, so that inflation, line cutting and line parsing run as one.
//
// First byte: bit 0 set compresses the rest here (bit 1 picks zlib over gzip,
// bits 2-3 the level) so that the search reaches the line parser; clear hands
// the rest over as the compressed body itself. Bit 4 announces the body's
// length in the progress calls, as a Content-Length does. Second byte: piece
// size, 1 to 8192 bytes.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "http_fetch_remote_manifest_data.h"
#include "zell_debug_log.h"

namespace {

enum { NETWORK_PIECE_MAXIMUM = 8192 };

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int quiet = (debug_level = 0, 1);
    (void)quiet;
    if (size < 2)
        return 0;
    uint8_t settings = data[0];
    size_t piece = 1 + (size_t)data[1] * 32;
    if (piece > NETWORK_PIECE_MAXIMUM)
        piece = NETWORK_PIECE_MAXIMUM;
    std::vector<unsigned char> body;
    static const int levels[4] = { 1, 3, 6, 9 };
    if (settings & 1)
        body = compress_body(data + 2, size - 2, (settings >> 1) & 1, levels[(settings >> 2) & 3]);
    else
        body.assign(data + 2, data + size);
    int32_t expected = (settings >> 4) & 1 ? (int32_t)body.size() : -1;

    http_fetch_remote_manifest_data fetch;
    if (inflateInit2(&fetch.stream, OVU_REMOTE_MANIFEST_WINDOW_BITS) != Z_OK)
        abort();
    size_t received = 0;
    if (body.empty())
        http_fetch_remote_manifest_data::download_progress_callback(&fetch, 0, expected);
    while (received < body.size()) {
        size_t count = body.size() - received < piece ? body.size() - received : piece;
        if (!http_fetch_remote_manifest_data::download_data_callback(&fetch, (const char *)body.data() + received,
                                                                       (int32_t)count))
            break;
        received += count;
        http_fetch_remote_manifest_data::download_progress_callback(&fetch, (int32_t)received, expected);
    }
    inflateEnd(&fetch.stream);
    check_records(fetch);
    return 0;
}
