/*
 * Declares the one-connection HTTP/1.x processor together with its content-type codes, text-field
 * capacities and callback types. Received bytes enter through process_incoming_data, which splits
 * them into lines, header fields and body pieces and calls the owner back at fixed points.
 * Outgoing bytes are taken with get_outgoing_data. The parsed fields of the current message live
 * in the object and are cleared when each new message's first line arrives. Cookies live in two
 * heap lists that the destructor frees. Copying is deleted, so each processor alone owns its
 * lists.
 */
#ifndef ZELL_HTTP_DATA_PROCESSOR_H
#define ZELL_HTTP_DATA_PROCESSOR_H

#include <stdint.h>

#include "zell_fixed_string.h"
#include "zell_http_cookie.h"
#include "zell_socket_data_queue.h"

// Declared ahead so that the callback typedefs below can take the processor as their first
// argument.
class zell_http_data_processor_oline;

// Content-type codes of received and written messages.
enum {
    // clear_parsed_fields puts NONE back for every new message, so NONE means that no Content-Type
    // header was seen.
    ZELL_HTTP_CONTENT_NONE = 0,
    ZELL_HTTP_CONTENT_TEXT_PLAIN = 1,
    ZELL_HTTP_CONTENT_TEXT_HTML = 2,
    ZELL_HTTP_CONTENT_FORM_URLENCODED = 10,
    ZELL_HTTP_CONTENT_XML = 11,
    ZELL_HTTP_CONTENT_RSS_XML = 12,
    ZELL_HTTP_CONTENT_JSON = 13,
    ZELL_HTTP_CONTENT_OCTET_STREAM = 14,
    // content_type_code gives OTHER to any type whose first token is not in the read side's table,
    // such as "image/png".
    ZELL_HTTP_CONTENT_OTHER = 99
};

// Capacities of the processor's text fields, terminator included.
enum {
    ZELL_HTTP_VERSION_CAPACITY = 32,
    ZELL_HTTP_TRANSFER_ENCODING_CAPACITY = 256,
    ZELL_HTTP_CONTENT_TYPE_CAPACITY = 64,
    ZELL_HTTP_REASON_CAPACITY = 256,
    ZELL_HTTP_METHOD_CAPACITY = 32,
    ZELL_HTTP_HOST_CAPACITY = 256,
    ZELL_HTTP_PATH_CAPACITY = 256,
    ZELL_HTTP_QUERY_CAPACITY = 256,
    ZELL_HTTP_AUTH_CAPACITY = 64,
    ZELL_HTTP_COOKIE_PREFIX_CAPACITY = 32,
    ZELL_HTTP_TX_PIECE_SIZE = 8192
};

// Every callback gets the processor and the owner's user_data first.
typedef int (*zell_http_message_callback)(zell_http_data_processor_oline *processor, void *user_data);
// Receives each body piece as length bytes at data. A return of 0 makes pass_body_piece set failed
// and stop the message.
typedef int (*zell_http_content_callback)(zell_http_data_processor_oline *processor, void *user_data,
                                          const char *data, int length);
// Called by request_connection_close before it clears the close flags, so one close request
// reaches the owner once.
typedef void (*zell_http_close_callback)(zell_http_data_processor_oline *processor, void *user_data);
// Bytes placed (above 0), 0 for none yet, -1 for the end of the body, below
// -1 for an error; never more than `maximum`.
typedef int (*zell_http_tx_data_callback)(zell_http_data_processor_oline *processor, void *user_data,
                                          char *buffer, int maximum);

// Transport-free HTTP/1.x message processor for one connection: the owner
// feeds it received bytes, takes the bytes it queued for sending and is
// called back at fixed points of each message. After the owner starts a
// request it reads responses; otherwise it reads requests and answers them.
class zell_http_data_processor_oline {
public:
    // Owner settings and connection flags.
    int32_t send_expect_continue;
    // When set, headers_complete never sends the interim 100 reply, even to an HTTP/1.1 request.
    int32_t force_http10;
    int32_t use_chunked;
    // Sticky: once set, process_incoming_block returns -1 for all later input, and finish_on_close
    // does nothing.
    int32_t failed;
    // Set after a bad request was answered with 400. Every later byte is consumed and ignored.
    int32_t rejecting;
    // Decides whether the end of a header block must follow a status line (set) or a request line
    // (clear), and whether a bad header line is fatal or answered with 400.
    int32_t client_mode;
    int32_t tx_body_remaining;
    // Set by a request's "Connection: close" and by the 400 rejection.
    int32_t close_after_send;
    // Set by a response's "Connection: close". complete_message then asks for the close once a
    // non-1xx message ends.
    int32_t close_after_receive;
    int32_t request_close;
    int32_t tx_chunked;

    // Incoming message.
    int32_t rx_chunked;
    // 1 waits for a chunk-size line, 2 passes chunk data, and 3 waits for the empty line after
    // chunk data. It is 0 when the body is not chunked.
    int32_t chunk_state;
    // Bytes of the current chunk not yet passed on. It only counts down while chunk_state is 2.
    int32_t chunk_remaining;
    int32_t in_body;
    // Counts only plain body bytes, saturating at INT32_MAX. It is compared with content_length to
    // find the end.
    int32_t body_received;
    // The current line without its CR or LF bytes, holding at most the fixed string's capacity
    // minus one characters. Later bytes of an overlong line are consumed but dropped.
    zell_fixed_string line;
    int32_t line_complete;
    // The last byte taken while a line may still be ending. It carries over between calls, so a CR
    // LF split across two pieces is still one line end.
    int32_t previous_byte;
    // How the last complete line ended: 0 for a bare CR or LF, otherwise the
    // first byte of its pair ('\r' for CR LF, '\n' for LF CR).
    int32_t last_line_end;
    // Lines of the current header block, the first line included. While it is 0, empty lines are
    // skipped as leading blanks.
    int32_t line_count;
    // While clear, the next non-empty line starts a new message and clears every parsed field.
    int32_t in_headers;
    zell_fixed_string first_line;
    char version_text[ZELL_HTTP_VERSION_CAPACITY];
    // 10 for HTTP/1.0, 11 for HTTP/1.1, 0 for a version below 1, and 20 for anything else,
    // including an unreadable version.
    int32_t http_version;
    int32_t expect_continue_received;
    char transfer_encoding[ZELL_HTTP_TRANSFER_ENCODING_CAPACITY];
    char content_type_text[ZELL_HTTP_CONTENT_TYPE_CAPACITY];
    int32_t content_type;
    // 0 while reading a request; the positive code once a status line has been parsed.
    int32_t status;
    char reason[ZELL_HTTP_REASON_CAPACITY];
    char method[ZELL_HTTP_METHOD_CAPACITY];
    char host[ZELL_HTTP_HOST_CAPACITY];
    char path[ZELL_HTTP_PATH_CAPACITY];
    char query[ZELL_HTTP_QUERY_CAPACITY];
    // -1 when no Content-Length was given. A parsed value is never negative.
    int32_t content_length;

    // Sending side.
    char sent_method[ZELL_HTTP_METHOD_CAPACITY];
    char auth_user[ZELL_HTTP_AUTH_CAPACITY];
    char auth_password[ZELL_HTTP_AUTH_CAPACITY];
    zell_socket_data_queue tx_queue;

    // Cookies.
    char cookie_prefix[ZELL_HTTP_COOKIE_PREFIX_CAPACITY];
    // Both lists are singly linked through next, newest first, and owned by this object.
    zell_http_cookie *received_cookies;
    zell_http_cookie *cookies_to_send;

    // Callbacks; a needed callback that is not set counts as one that failed,
    // except callback_close_connection, which is skipped.
    zell_http_message_callback callback_message_received;
    zell_http_content_callback callback_content_data_received;
    zell_http_message_callback callback_message_complete;
    zell_http_close_callback callback_close_connection;
    zell_http_tx_data_callback callback_content_body_get_tx_data;
    void *user_data;

    zell_http_data_processor_oline();
    ~zell_http_data_processor_oline();
    // Copying is deleted because a copy would share and then free the same cookie lists twice.
    zell_http_data_processor_oline(const zell_http_data_processor_oline &) = delete;
    zell_http_data_processor_oline &operator=(const zell_http_data_processor_oline &) = delete;

    // Receiving.
    int process_incoming_data(const char *data, int length);
    // Returns how many bytes at the front of data it handled, or -1. A return of 0 can still mean
    // progress.
    int process_incoming_block(const char *data, int length);
    void finish_on_close();
    void request_connection_close();
    int content_data_received(const char *data, int length);
    int message_complete();
    void reset_message();
    int accumulate_line(const char *data, int length);
    int body_follows_line() const;
    int header_line_parse(const char *text);
    int parse_status_line(const char *text);
    int parse_request_line(const char *text);
    int try_extract_http_version_number(const char *text);
    int message_has_body() const;
    int has_identity_coding() const;
    int headers_complete();

    // Sending.
    int check_busy(const char *operation);
    void write_common_headers(zell_fixed_string *text, int is_request, int32_t body_length);
    int start_http_GET(const char *host_name, const char *target);
    int start_http_HEAD(const char *host_name, const char *target);
    int start_http_POST(const char *host_name, const char *target, int content_code, int32_t body_length);
    int send_response(int status_code, int content_code, int32_t body_length, const char *reason_text);
    int send_response_100();
    int send_response_301(const char *url);
    int send_response_400(const char *reason_text);
    int send_response_413(const char *reason_text);
    int send_response_415(const char *reason_text);
    int send_response_501();
    int get_outgoing_data(char *buffer, int size);
    int fill_content_body();
    int set_basic_authenticaion_credentials(const char *user, const char *password);
    const char *version_string() const;
    static const char *content_type_name(int code);

    // Cookies.
    int set_cookie_prefix(const char *text);
    void add_cookie_to_send(const char *key, const char *value, const char *domain, int32_t max_age, int32_t secure);
    void add_received_cookie(const char *key, const char *value);
    void expire_cookie(const char *key, const char *domain);
    const char *get_received_cookie(const char *key) const;
    const char *get_cookie_to_send(const char *key) const;
    void remove_received_cookie(const char *key);
    int parse_cookie_header(const char *text);
    void write_set_cookie_lines(zell_fixed_string *message) const;

private:
    void empty_line();
    void clear_parsed_fields();
    int complete_message(int consumed);
    int process_header_block(const char *data, int length);
    int process_plain_body(const char *data, int length);
    int process_chunked_body(const char *data, int length);
    int pass_body_piece(const char *data, int piece);
    int end_of_header_block(int consumed);
    int header_content_length(const char *line, const char *value);
    int header_content_type(const char *line, const char *value);
    int header_connection(const char *line, const char *value);
    int header_expect(const char *line, const char *value);
    int header_transfer_encoding(const char *line, const char *value);
    int header_host(const char *line, const char *value);
    int header_cookie(const char *line, const char *value);
    int start_request(const char *operation, const char *word, const char *host_name, const char *target,
                      int encode_target, zell_fixed_string *text);
    int start_bodiless_request(const char *operation, const char *word, const char *host_name, const char *target,
                               int encode_target);
    int finish_head(zell_fixed_string *text, int is_request, int32_t body_length);
    static void append_content_type(zell_fixed_string *text, int content_code);
    int send_reason_response(const char *operation, const char *code, const char *reason_text,
                             const char *default_reason);
    int send_fixed_response(const char *operation, const char *status_text, const char *extra_line);
    int queue_bytes(const char *data, int count);
    int queue_text(const char *text);
    int queue_last_chunk();
    static void add_or_update_cookie(zell_http_cookie **list, const char *key, const char *value,
                                     const char *domain, int32_t max_age, int32_t secure);
    static zell_http_cookie *find_cookie(zell_http_cookie *list, const char *key);
};

#endif
