#include "zell_http_downloader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_http_data_processor.h"

static void download_error(const char *reason, uint32_t category)
{
    zell_fixed_string message("Error in zell_http_downloader::download(), ");
    message.append(reason);
    zell_debug_message(message.text, category);
}

// A body that runs until the close may pass what 32 bits count; the count
// then stays at its largest value instead of turning negative.
static int32_t add_received(int32_t total, int32_t count)
{
    return total > INT32_MAX - count ? INT32_MAX : total + count;
}

static void callback_warning(const char *function, const char *reason, const char *name, const char *rest)
{
    zell_fixed_string message;
    message.printf("Warning in zell_http_downloader::%s(), %s", function, reason);
    if (name != nullptr) {
        message.append(name);
        message.append(rest);
    }
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
}

zell_http_downloader::zell_http_downloader()
    : use_tls(0), port(0), output_file(nullptr), expected_length(-1), received_length(0), data_callback(nullptr),
      progress_callback(nullptr), user_data(nullptr), wait_ms(ZELL_HTTP_DOWNLOADER_WAIT_MS),
      empty_wait_limit(ZELL_HTTP_DOWNLOADER_EMPTY_WAIT_LIMIT), max_body_length(0), body_too_long(0),
      written_data_callback(nullptr), unwritten(nullptr), unwritten_length(0), file_length(0),
      writeback_requested(0), file_created(0), header_received(0), message_done(0),
      body_length(0)
{
    memset(&server_address, 0, sizeof server_address);
}

zell_http_downloader::~zell_http_downloader()
{
    close_output_file();
}

int zell_http_downloader::set_connection(const char *host, int32_t connection_port, int32_t tls)
{
    if (host == nullptr) {
        zell_debug_message("Error in zell_http_downloader::set_connection(), NULL host name.", ZELL_MSG_USAGE);
        return 0;
    }
    use_tls = tls;
    port = connection_port;
    return zell_resolve_host(host, &server_address);
}

// Both modes refuse a missing host or path before anything else.
static int host_and_path_given(const char *host, const char *path)
{
    if (host == nullptr) {
        download_error("NULL host.", ZELL_MSG_USAGE);
        return 0;
    }
    if (path == nullptr) {
        download_error("NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    return 1;
}

int zell_http_downloader::download(const char *host, const char *path, const char *destination_name)
{
    if (!host_and_path_given(host, path))
        return 0;
    if (destination_name == nullptr) {
        download_error("NULL destination file name.", ZELL_MSG_USAGE);
        return 0;
    }
    if (data_callback != nullptr) {
        download_error("attempt to do file based download after setting data callback.", ZELL_MSG_USAGE);
        return 0;
    }
    destination.set(destination_name);
    return run(host, path);
}

int zell_http_downloader::download(const char *host, const char *path)
{
    if (!host_and_path_given(host, path))
        return 0;
    destination.clear();
    return run(host, path);
}

int zell_http_downloader::run(const char *host, const char *path)
{
    if (destination.length == 0 && data_callback == nullptr) {
        download_error("NULL destination file name and NULL download data callback.", ZELL_MSG_USAGE);
        return 0;
    }
    expected_length = -1;
    received_length = 0;
    unwritten = nullptr;
    unwritten_length = 0;
    file_length = 0;
    writeback_requested = 0;
    file_created = 0;
    header_received = 0;
    message_done = 0;
    body_length = 0;
    body_too_long = 0;
    if (use_tls)
        socket.enable_ssl();
    else
        socket.disable_ssl();
    if (socket.blocking_connect(&server_address, (uint16_t)port, wait_ms) <= 0) {
        download_error("connect failed.", ZELL_MSG_CONNECTION);
        return 0;
    }

    zell_http_data_processor_oline processor;
    processor.user_data = this;
    processor.callback_message_received = callback_message_received;
    processor.callback_content_data_received = callback_content_data_received;
    processor.callback_message_complete = callback_message_complete;
    processor.callback_close_connection = callback_close_connection;
    processor.callback_content_body_get_tx_data = callback_content_body_get_tx_data;
    processor.request_close = 1;

    int result = exchange(&processor, host, path);
    if (!close_output_file())
        result = 0;
    if (!result)
        discard_partial_file();
    socket.close();
    return result;
}

int zell_http_downloader::exchange(zell_http_data_processor_oline *processor, const char *host, const char *path)
{
    if (!processor->start_http_GET(host, path)) {
        download_error("unable to start HTTP GET?", ZELL_MSG_RUNTIME);
        return 0;
    }
    if (!send_request(processor))
        return 0;
    return receive_response(processor);
}

// Writes the queued request. A connection that ends before the whole request
// is out cannot carry an answer to it.
int zell_http_downloader::send_request(zell_http_data_processor_oline *processor)
{
    char buffer[ZELL_HTTP_DOWNLOADER_PIECE_SIZE];
    int32_t empty_waits = 0;
    while (socket.get_state() == tcp_connected) {
        int count = processor->get_outgoing_data(buffer, sizeof buffer);
        if (count <= 0)
            return 1;
        int sent = 0;
        while (sent < count) {
            int32_t written = socket.blocking_write(buffer + sent, count - sent, wait_ms);
            if (written < 0) {
                download_error("blocking write failed.", ZELL_MSG_RUNTIME);
                return 0;
            }
            if (written > 0) {
                sent += written;
                empty_waits = 0;
            } else if (++empty_waits >= empty_wait_limit) {
                return stalled();
            }
        }
    }
    download_error("blocking write failed.", ZELL_MSG_RUNTIME);
    return 0;
}

int zell_http_downloader::receive_response(zell_http_data_processor_oline *processor)
{
    char buffer[ZELL_HTTP_DOWNLOADER_READ_SIZE];
    int32_t empty_waits = 0;
    for (;;) {
        // The processor has the socket closed once the response is complete.
        if (socket.get_state() == tcp_unconnected)
            return 1;
        int32_t count = read_some(buffer);
        if (count < 0)
            return end_of_stream(processor);
        if (count == 0) {
            if (++empty_waits >= empty_wait_limit)
                return stalled();
            continue;
        }
        empty_waits = 0;
        int taken = process_read(processor, buffer, count);
        // The next read reuses the buffer the unwritten pieces are in.
        if (!write_read_pieces() || taken < 0)
            return fetch_failed();
        if (taken == 0)
            return 1;
    }
}

// Bytes already waiting are taken without a wait in select().
int32_t zell_http_downloader::read_some(char *buffer)
{
    int32_t count = socket.nonblocking_read(buffer, ZELL_HTTP_DOWNLOADER_READ_SIZE);
    if (count != 0)
        return count;
    return socket.blocking_read(buffer, ZELL_HTTP_DOWNLOADER_READ_SIZE, wait_ms);
}

// The processor sees the bytes of one read piece by piece, just as reads of
// a piece each would have brought them; a piece that completes the response
// has the socket closed, and what follows it is dropped as it was unread.
int zell_http_downloader::process_read(zell_http_data_processor_oline *processor, const char *data, int32_t count)
{
    for (int32_t offset = 0; offset < count; offset += ZELL_HTTP_DOWNLOADER_PIECE_SIZE) {
        if (socket.get_state() == tcp_unconnected)
            return 0;
        int32_t piece = count - offset;
        if (piece > ZELL_HTTP_DOWNLOADER_PIECE_SIZE)
            piece = ZELL_HTTP_DOWNLOADER_PIECE_SIZE;
        int taken = processor->process_incoming_data(data + offset, piece);
        if (taken <= 0)
            return taken;
    }
    return 1;
}

// The stream ended before the processor saw the response complete. An orderly
// end completes only a body that runs until the close; a body with an
// announced length or chunks that stops short is a failure.
int zell_http_downloader::end_of_stream(const zell_http_data_processor_oline *processor)
{
    if (socket.read_error != 0)
        return read_failed();
    if (message_done)
        return 1;
    if (header_received && expected_length < 0 && !processor->rx_chunked)
        return 1;
    download_error("connection closed before the response was complete.", ZELL_MSG_RUNTIME);
    return 0;
}

// Only a read failure without a progress callback and short of the announced
// length removes the file; with a callback the caller sees how far it got.
int zell_http_downloader::read_failed()
{
    int all_received = received_length == expected_length;
    if (progress_callback != nullptr && all_received)
        download_error("blocking read failed but all data received.", ZELL_MSG_RUNTIME);
    else if (progress_callback != nullptr)
        download_error("blocking read failed, not all bytes read.", ZELL_MSG_RUNTIME);
    else if (all_received)
        download_error("blocking read failed but file seems ok.  Keeping file.", ZELL_MSG_RUNTIME);
    else
        download_error("blocking read failed, unknown file state.  Deleting file.", ZELL_MSG_RUNTIME);
    if (progress_callback != nullptr || all_received) {
        close_output_file();
        file_created = 0;
    }
    return 0;
}

int zell_http_downloader::fetch_failed()
{
    if (!body_too_long) {
        download_error("http data fetch failed.", ZELL_MSG_RUNTIME);
        return 0;
    }
    zell_fixed_string message;
    message.printf("body longer than the allowed %lld bytes.", (long long)max_body_length);
    download_error(message.text, ZELL_MSG_RUNTIME);
    return 0;
}

// 1 when more body bytes still fit under max_body_length (an unknown
// length, -1, always does).
int zell_http_downloader::body_within_bound(int64_t more)
{
    if (max_body_length <= 0 || more <= max_body_length - body_length)
        return 1;
    body_too_long = 1;
    return 0;
}

int zell_http_downloader::stalled()
{
    zell_fixed_string message;
    message.printf("connection stalled, nothing moved for %lld ms.", (long long)wait_ms * empty_wait_limit);
    download_error(message.text, ZELL_MSG_RUNTIME);
    return 0;
}

// The downloader behind a processor callback, or null (reported) when the
// processor or the downloader is missing.
static zell_http_downloader *downloader_of(const zell_http_data_processor_oline *processor, void *user_data,
                                           const char *function)
{
    if (processor != nullptr && user_data != nullptr)
        return (zell_http_downloader *)user_data;
    zell_fixed_string message;
    message.printf("Error in zell_http_downloader::%s(), NULL %s.", function,
                   processor == nullptr ? "processor" : "downloader");
    zell_debug_message(message.text, ZELL_MSG_USAGE);
    return nullptr;
}

int zell_http_downloader::callback_message_received(zell_http_data_processor_oline *processor, void *user_data)
{
    zell_http_downloader *self = downloader_of(processor, user_data, "callback_message_received");
    if (self == nullptr)
        return 0;
    return self->message_received(processor);
}

int zell_http_downloader::message_received(const zell_http_data_processor_oline *processor)
{
    header_received = 1;
    if (destination.length == 0 && data_callback == nullptr) {
        zell_debug_message("Error in zell_http_downloader::callback_message_received(), NULL destination file name "
                           "and NULL download data callback.",
                           ZELL_MSG_USAGE);
        return 0;
    }
    received_length = 0;
    expected_length = processor->content_length;
    if (data_callback != nullptr) {
        if (processor->status == 200)
            return body_within_bound(expected_length);
        callback_warning("callback_message_received", "download failed in callback mode.", nullptr, nullptr);
        return 0;
    }
    if (processor->status != 200) {
        callback_warning("callback_message_received", "download failed for file '", destination.text,
                         "'.  Aborting download.");
        return 0;
    }
    // An announced length past the bound fails before any file is made.
    if (!body_within_bound(expected_length))
        return 0;
    if (!open_output_file()) {
        callback_warning("callback_message_received", "unable to open output file '", destination.text,
                         "'.  Aborting download.");
        return 0;
    }
    return 1;
}

int zell_http_downloader::open_output_file()
{
    close_output_file();
    output_file = fopen(destination.text, "wb");
    if (output_file == nullptr)
        return 0;
    file_created = 1;
    // The pieces of a read go to the file in one write straight from the
    // receive buffer: a stream buffer would copy every byte once more, and
    // cut the writes to its own block size.
    setvbuf(output_file, nullptr, _IONBF, 0);
    return 1;
}

// 0 when the buffered bytes could not all reach the disk. Pieces still
// unwritten go first: like bytes held in a stream buffer, they fail the close.
int zell_http_downloader::close_output_file()
{
    if (output_file == nullptr)
        return 1;
    int written = write_unwritten();
    int closed = fclose(output_file) == 0 && written;
    output_file = nullptr;
    if (!closed)
        zell_debug_message("Warning in zell_http_downloader::close_output_file(), unable to write all data to disk.",
                           ZELL_MSG_RUNTIME);
    return closed;
}

// A failed download leaves no partial file behind; a file that was there
// before and was never opened by this download is not touched.
void zell_http_downloader::discard_partial_file()
{
    if (!file_created)
        return;
    close_output_file();
    unlink(destination.text);
    file_created = 0;
}

int zell_http_downloader::callback_content_data_received(zell_http_data_processor_oline *processor, void *user_data,
                                                         const char *data, int length)
{
    zell_http_downloader *self = downloader_of(processor, user_data, "callback_content_data_received");
    if (self == nullptr || data == nullptr || length <= 0)
        return 0;
    if (!self->body_within_bound(length))
        return 0;
    self->body_length += length;
    if (self->received_length == 0 && self->progress_callback != nullptr)
        self->progress_callback(self->user_data, 0, self->expected_length);
    if (self->data_callback != nullptr) {
        int32_t result = self->data_callback(self->user_data, data, length);
        self->received_length = add_received(self->received_length, length);
        self->report_progress();
        return result;
    }
    if (self->output_file != nullptr)
        return self->write_to_file(data, length);
    callback_warning("callback_content_data_received",
                     "attempt to download data via callback, only no callback set.", nullptr, nullptr);
    return 0;
}

// Pieces that follow each other in the read buffer are written together,
// once the read is handed on (or before a piece from elsewhere).
int zell_http_downloader::write_to_file(const char *data, int length)
{
    if (unwritten != nullptr && unwritten + unwritten_length != data && !write_read_pieces())
        return 0;
    if (unwritten == nullptr)
        unwritten = data;
    unwritten_length += length;
    received_length = add_received(received_length, length);
    report_progress();
    if (written_data_callback != nullptr)
        return written_data_callback(user_data, data, length) != 0;
    return 1;
}

int zell_http_downloader::write_unwritten()
{
    const char *data = unwritten;
    size_t length = (size_t)unwritten_length;
    unwritten = nullptr;
    unwritten_length = 0;
    if (length == 0 || output_file == nullptr)
        return 1;
    if (fwrite(data, 1, length, output_file) != length)
        return 0;
    file_length += (int64_t)length;
    if (file_length - writeback_requested >= ZELL_HTTP_DOWNLOADER_WRITEBACK_SIZE)
        start_writeback();
    return 1;
}

// The pieces of a read, written as the body comes in.
int zell_http_downloader::write_read_pieces()
{
    if (write_unwritten())
        return 1;
    callback_warning("callback_content_data_received", "unable to write all data to disk.  Bailing.", nullptr,
                     nullptr);
    return 0;
}

// Only a request: the disk writes while the download goes on. A failure
// here changes nothing, as whoever needs the bytes on the disk flushes the
// file and sees the error then.
void zell_http_downloader::start_writeback()
{
    sync_file_range(fileno(output_file), writeback_requested, file_length - writeback_requested,
                    SYNC_FILE_RANGE_WRITE);
    writeback_requested = file_length;
}

void zell_http_downloader::report_progress()
{
    if (progress_callback != nullptr)
        progress_callback(user_data, received_length, expected_length);
}

int zell_http_downloader::callback_message_complete(zell_http_data_processor_oline *processor, void *user_data)
{
    zell_http_downloader *self = downloader_of(processor, user_data, "callback_message_complete");
    if (self == nullptr)
        return 0;
    self->message_done = 1;
    return self->close_output_file();
}

void zell_http_downloader::callback_close_connection(zell_http_data_processor_oline *processor, void *user_data)
{
    zell_http_downloader *self = downloader_of(processor, user_data, "callback_close_connection");
    if (self == nullptr)
        return;
    self->socket.close();
}

int zell_http_downloader::callback_content_body_get_tx_data(zell_http_data_processor_oline *processor,
                                                            void *user_data, char *buffer, int maximum)
{
    (void)processor;
    (void)user_data;
    (void)buffer;
    (void)maximum;
    zell_debug_message("Error in zell_http_downloader::callback_content_body_get_tx_data(), this callback should "
                       "never be invoked.",
                       ZELL_MSG_USAGE);
    return -1;
}
