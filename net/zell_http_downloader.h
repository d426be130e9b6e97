#ifndef ZELL_HTTP_DOWNLOADER_H
#define ZELL_HTTP_DOWNLOADER_H

#include <stdint.h>
#include <stdio.h>

#include "zell_fixed_string.h"
#include "zell_socket_address.h"
#include "zell_tcp_socket.h"

class zell_http_data_processor_oline;

enum {
    // Bytes moved per socket read or write.
    ZELL_HTTP_DOWNLOADER_PIECE_SIZE = 8192,
    // One read takes up to this many bytes; they are handed on in pieces as
    // that many reads of a piece each would have, and written to the file in
    // one go. Each system call costs the process time of its own.
    ZELL_HTTP_DOWNLOADER_READ_SIZE = 8 * ZELL_HTTP_DOWNLOADER_PIECE_SIZE,
    // The disk is asked to start writing each this many bytes written to the
    // file, so that a flush after the download has little left to wait for.
    ZELL_HTTP_DOWNLOADER_WRITEBACK_SIZE = 8 * 1024 * 1024,
    // Longest single wait for the connection, in milliseconds.
    ZELL_HTTP_DOWNLOADER_WAIT_MS = 5000,
    // Waits in a row that move nothing before a silent server is given up.
    ZELL_HTTP_DOWNLOADER_EMPTY_WAIT_LIMIT = 12
};

// Body bytes for the owner; non-zero to go on, 0 to stop the download.
typedef int32_t (*zell_download_data_callback)(void *user_data, const char *bytes, int32_t count);
// Body bytes handed on so far and the announced length (-1 when unknown).
typedef void (*zell_download_progress_callback)(void *user_data, int32_t received, int32_t expected);

// Fetches one resource with a single GET over one TCP connection (optionally
// TLS) and hands the body to a file (file mode) or to data_callback (callback
// mode). Runs on the calling thread; every connect, read and write waits at
// most wait_ms at a time.
//
// Use: construct, set_connection, set the callbacks and user_data, download.
class zell_http_downloader {
public:
    int32_t use_tls;
    int32_t port;
    zell_socket_address server_address;
    zell_fixed_string destination;
    FILE *output_file;
    int32_t expected_length;
    int32_t received_length;
    zell_tcp_socket socket;
    zell_download_data_callback data_callback;
    zell_download_progress_callback progress_callback;
    void *user_data;

    // How long one wait lasts and how many empty waits in a row fail the
    // download; tests shorten them to meet a silent server quickly.
    int32_t wait_ms;
    int32_t empty_wait_limit;

    // The most body bytes the caller will take; 0 for no bound. A response
    // that announces or delivers more fails at once (a partial file is
    // removed) and sets body_too_long, so a server that keeps sending cannot
    // fill the disk or memory.
    int64_t max_body_length;
    int32_t body_too_long;

    // File mode: each body piece once it is written to the file, for an owner
    // that checks the content as it arrives; 0 stops the download. May be null.
    zell_download_data_callback written_data_callback;

    zell_http_downloader();
    ~zell_http_downloader();
    zell_http_downloader(const zell_http_downloader &) = delete;
    zell_http_downloader &operator=(const zell_http_downloader &) = delete;

    // 1 when the host resolved, else 0.
    int set_connection(const char *host, int32_t connection_port, int32_t tls);

    // File mode: the body goes to the file named destination_name, which is
    // created only for a 200 answer and removed again when the download fails
    // part way. 1 on success, 0 on failure.
    int download(const char *host, const char *path, const char *destination_name);

    // Callback mode: the body goes to data_callback. 1 on success, 0 on failure.
    int download(const char *host, const char *path);

    // The processor's callbacks; user_data is the downloader.
    static int callback_message_received(zell_http_data_processor_oline *processor, void *user_data);
    static int callback_content_data_received(zell_http_data_processor_oline *processor, void *user_data,
                                              const char *data, int length);
    static int callback_message_complete(zell_http_data_processor_oline *processor, void *user_data);
    static void callback_close_connection(zell_http_data_processor_oline *processor, void *user_data);
    static int callback_content_body_get_tx_data(zell_http_data_processor_oline *processor, void *user_data,
                                                 char *buffer, int maximum);

private:
    // Body pieces handed on but not yet written: one span of the read buffer.
    const char *unwritten;
    int32_t unwritten_length;
    // Bytes written to the file, and how many of them the disk was asked to write.
    int64_t file_length;
    int64_t writeback_requested;
    int32_t file_created;
    int32_t header_received;
    int32_t message_done;
    int64_t body_length;

    int run(const char *host, const char *path);
    int exchange(zell_http_data_processor_oline *processor, const char *host, const char *path);
    int send_request(zell_http_data_processor_oline *processor);
    int receive_response(zell_http_data_processor_oline *processor);
    int32_t read_some(char *buffer);
    int process_read(zell_http_data_processor_oline *processor, const char *data, int32_t count);
    int end_of_stream(const zell_http_data_processor_oline *processor);
    int read_failed();
    int fetch_failed();
    int stalled();
    int message_received(const zell_http_data_processor_oline *processor);
    int body_within_bound(int64_t more);
    int open_output_file();
    int close_output_file();
    int write_to_file(const char *data, int length);
    int write_unwritten();
    int write_read_pieces();
    void start_writeback();
    void report_progress();
    void discard_partial_file();
};

#endif
