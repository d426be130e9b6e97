/*
 * Streams the remote manifest through zlib inflation and a line parser while it downloads. fetch
 * resets state, initialises the z_stream and gives the static callbacks to a zell_http_downloader
 * with this object as user data. Each body piece goes to an optional body_callback, then
 * inflate_piece, which inflates through a fixed buffer; add_inflated_text gathers bytes into line
 * and parses each finished line into an entry appended through tail. records, tail and
 * record_count are reset together by release_records; a failure clears the list, and fetch returns
 * -1 or the number of entries.
 */
#include "http_fetch_remote_manifest_data.h"

#include <string.h>

#include "zell_debug_log.h"
#include "zell_http_downloader.h"

// tail points at records itself, so the first appended entry becomes the head; zeroing the stream
// leaves its allocator fields null, so zlib uses its defaults.
http_fetch_remote_manifest_data::http_fetch_remote_manifest_data()
    : records(nullptr), tail(&records), record_count(0), progress_user_data(nullptr), progress_callback(nullptr),
      port(OVU_REMOTE_MANIFEST_PORT), body_callback(nullptr), body_user_data(nullptr),
      max_body_length(OVU_REMOTE_MANIFEST_MAX_BODY), body_too_long(0), stream_ended(0)
{
    memset(&stream, 0, sizeof stream);
}

http_fetch_remote_manifest_data::~http_fetch_remote_manifest_data()
{
    release_records();
}

// The four fields are reset together, keeping tail at the last entry's next pointer, or at records
// when the list is empty.
void http_fetch_remote_manifest_data::release_records()
{
    ovu_manifest_entry_release_list(records);
    records = nullptr;
    tail = &records;
    record_count = 0;
}

int32_t http_fetch_remote_manifest_data::fetch(const char *host, const char *path)
{
    // Each fetch starts from an empty list and line, so an earlier fetch's entries never mix in.
    release_records();
    line.clear();
    stream_ended = 0;
    memset(&stream, 0, sizeof stream);
    // Fails with -1 before any connection is opened.
    if (inflateInit2(&stream, OVU_REMOTE_MANIFEST_WINDOW_BITS) != Z_OK)
        return -1;

    zell_http_downloader downloader;
    downloader.data_callback = download_data_callback;
    downloader.progress_callback = download_progress_callback;
    downloader.user_data = this;
    downloader.max_body_length = max_body_length;
    // An unresolved host must not fall through to a connect to the zeroed
    // address, which is this machine.
    int downloaded = downloader.set_connection(host, port, 0) && downloader.download(host, path);
    body_too_long = downloader.body_too_long;
    // Read before inflateEnd. A stream that took input but never reached its end was cut short; a
    // body with no compressed bytes is not, and yields 0 entries.
    int started = stream.total_in > 0;
    inflateEnd(&stream);

    if (downloaded && started && !stream_ended) {
        zell_debug_message("Error in http_fetch_remote_manifest_data::fetch(), compressed stream ended early.",
                           ZELL_MSG_RUNTIME);
        downloaded = 0;
    }
    // Any failure drops the entries parsed so far, so the caller never sees a partial list.
    if (!downloaded) {
        release_records();
        return -1;
    }
    return record_count;
}

static void report_null(const char *function, const char *what)
{
    zell_fixed_string message;
    message.printf("Error in http_fetch_remote_manifest_data::%s(), NULL %s.", function, what);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
}

// A bound passed: the message names the function, the reason and the bound.
static void report_bound(const char *function, const char *reason, int32_t bound, const char *unit)
{
    zell_fixed_string message;
    message.printf("Error in http_fetch_remote_manifest_data::%s(), %s %d %s.", function, reason, bound, unit);
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
}

int32_t http_fetch_remote_manifest_data::download_data_callback(void *user_data, const char *bytes, int32_t count)
{
    http_fetch_remote_manifest_data *self = (http_fetch_remote_manifest_data *)user_data;
    if (self == nullptr || bytes == nullptr) {
        report_null("download_data_callback", self == nullptr ? "user data" : "data");
        return 0;
    }
    // body_callback sees each raw compressed piece first; its refusal is passed back to the
    // downloader as 0.
    if (self->body_callback != nullptr && !self->body_callback(self->body_user_data, bytes, count))
        return 0;
    // Whatever follows the end of the compressed stream is ignored.
    if (self->stream_ended || count <= 0)
        return 1;
    return self->inflate_piece(bytes, count);
}

int32_t http_fetch_remote_manifest_data::inflate_piece(const char *bytes, int32_t count)
{
    // A fixed stack buffer is refilled each turn, so one piece may inflate to many buffers of
    // text.
    unsigned char output[OVU_REMOTE_MANIFEST_INFLATE_BUFFER];
    stream.next_in = (Bytef *)bytes;
    stream.avail_in = (uInt)count;
    for (;;) {
        stream.next_out = output;
        stream.avail_out = sizeof output;
        int result = inflate(&stream, Z_NO_FLUSH);
        // With avail_out refreshed every turn, Z_BUF_ERROR means this piece's input is used up and
        // inflate needs the next piece, not a failure.
        if (result == Z_BUF_ERROR)
            return 1;
        if (result != Z_OK && result != Z_STREAM_END) {
            zell_debug_message(
                "Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?",
                ZELL_MSG_RUNTIME);
            return 0;
        }
        // total_out counts the whole stream across pieces, so the bound covers the entire inflated
        // text; it is checked before the latest buffer is parsed.
        if (stream.total_out > OVU_REMOTE_MANIFEST_MAX_TEXT) {
            report_bound("download_data_callback", "inflated manifest longer than", OVU_REMOTE_MANIFEST_MAX_TEXT,
                         "bytes");
            return 0;
        }
        int32_t produced = (int32_t)(sizeof output - stream.avail_out);
        if (produced > 0 && !add_inflated_text((const char *)output, produced))
            return 0;
        // Input left in the piece after the stream's end is not inflated, and
        // download_data_callback skips later pieces.
        if (result == Z_STREAM_END) {
            stream_ended = 1;
            return end_line();
        }
    }
}

// The end of the compressed stream also ends its last line, whether or not
// the server announced a length.
int http_fetch_remote_manifest_data::end_line()
{
    // Nothing is pending when the text ended with a line feed; otherwise one is supplied so the
    // final line is parsed like the rest.
    if (line.length == 0)
        return 1;
    return add_inflated_text("\n", 1);
}

void http_fetch_remote_manifest_data::download_progress_callback(void *user_data, int32_t received, int32_t expected)
{
    http_fetch_remote_manifest_data *self = (http_fetch_remote_manifest_data *)user_data;
    if (self == nullptr) {
        report_null("download_progress_callback", "user data");
        return;
    }
    // No line feed is added here when received equals expected: the end of
    // the compressed stream already ended the last line, and a stream that
    // has not ended by then is cut short and fails the fetch.
    if (self->progress_callback != nullptr)
        self->progress_callback(self->progress_user_data, received, expected);
}

int http_fetch_remote_manifest_data::add_inflated_text(const char *bytes, int32_t count)
{
    if (bytes == nullptr) {
        report_null("add_inflated_text", "data");
        return 0;
    }
    for (int32_t i = 0; i < count; i++) {
        if (bytes[i] != '\n') {
            line.append_char(bytes[i]);
            continue;
        }
        ovu_manifest_entry *entry = nullptr;
        // A line that fails to parse discards every entry gathered so far and refuses the piece.
        if (!ovu_parse_manifest_line("downloaded data", line.text, &entry)) {
            release_records();
            return 0;
        }
        // Checked before appending: with a limit of N, the entry after the Nth fails the whole
        // fetch instead of being dropped.
        if (entry != nullptr && record_count >= OVU_REMOTE_MANIFEST_MAX_ENTRIES) {
            ovu_manifest_entry_release_list(entry);
            report_bound("add_inflated_text", "more than", OVU_REMOTE_MANIFEST_MAX_ENTRIES, "entries");
            release_records();
            return 0;
        }
        // A line that parses without giving an entry adds nothing; appending through tail keeps
        // file order in constant time.
        if (entry != nullptr) {
            *tail = entry;
            tail = &entry->next;
            record_count++;
        }
        line.clear();
    }
    return 1;
}
