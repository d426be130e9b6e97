#ifndef HTTP_FETCH_REMOTE_MANIFEST_DATA_H
#define HTTP_FETCH_REMOTE_MANIFEST_DATA_H

#include <stdint.h>
#include <zlib.h>

#include "ovu_manifest_entry.h"
#include "zell_fixed_string.h"

enum {
    // Inflated bytes produced per pass through the inflater.
    OVU_REMOTE_MANIFEST_INFLATE_BUFFER = 65536,
    // A 32 KB window with automatic detection of a zlib or gzip header.
    OVU_REMOTE_MANIFEST_WINDOW_BITS = 47,
    OVU_REMOTE_MANIFEST_PORT = 80,
    // What a manifest may hold at most: beyond these a server is sending
    // something else (a compression bomb, an endless body) and the fetch fails.
    OVU_REMOTE_MANIFEST_MAX_TEXT = 64 * 1024 * 1024,
    OVU_REMOTE_MANIFEST_MAX_ENTRIES = 1000000,
    // Compressed, the largest text takes a little more room than itself at
    // worst (stored blocks and headers); anything past this is not a manifest.
    OVU_REMOTE_MANIFEST_MAX_BODY = OVU_REMOTE_MANIFEST_MAX_TEXT + 1024 * 1024
};

typedef void (*ovu_fetch_progress_callback)(void *user_data, int32_t received, int32_t expected);
typedef int32_t (*ovu_fetch_body_callback)(void *user_data, const char *bytes, int32_t count);

// Downloads the server's compressed manifest and parses it line by line as it
// arrives: received pieces go through zlib straight into the line splitter,
// and each line becomes an ovu_manifest_entry in server order. Nothing of the
// compressed body is kept.
class http_fetch_remote_manifest_data {
public:
    zell_fixed_string line;
    ovu_manifest_entry *records;
    ovu_manifest_entry **tail;
    int32_t record_count;
    z_stream stream;
    void *progress_user_data;
    ovu_fetch_progress_callback progress_callback;

    // The server's port; always 80 on the launcher's road, moved by tests to a
    // server of their own.
    int32_t port;

    // Sees every compressed byte before it is inflated, for an owner that
    // checks the manifest as it arrives; 0 stops the download. May be null.
    ovu_fetch_body_callback body_callback;
    void *body_user_data;

    // The most compressed bytes taken (OVU_REMOTE_MANIFEST_MAX_BODY unless an
    // owner knows the exact size); body_too_long is 1 after a fetch that
    // stopped because the server sent more.
    int64_t max_body_length;
    int32_t body_too_long;

    http_fetch_remote_manifest_data();
    ~http_fetch_remote_manifest_data();
    http_fetch_remote_manifest_data(const http_fetch_remote_manifest_data &) = delete;
    http_fetch_remote_manifest_data &operator=(const http_fetch_remote_manifest_data &) = delete;

    // GET of path from host over plain HTTP. The entry count (0 or more) when
    // the whole manifest arrived and parsed, else -1 with no entries kept.
    int32_t fetch(const char *host, const char *path);

    // The downloader's callbacks; user_data is this object.
    static int32_t download_data_callback(void *user_data, const char *bytes, int32_t count);
    static void download_progress_callback(void *user_data, int32_t received, int32_t expected);

    // Cuts inflated text into lines and parses them; 0 after a syntax error.
    int add_inflated_text(const char *bytes, int32_t count);

private:
    int32_t stream_ended;

    void release_records();
    int32_t inflate_piece(const char *bytes, int32_t count);
    int end_line();
};

#endif
