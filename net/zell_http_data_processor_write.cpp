/*
 * Composes outgoing HTTP heads and bodies for zell_http_data_processor_oline and feeds them into
 * tx_queue. Requests and responses build their start line in a zell_fixed_string, and
 * write_common_headers chooses the framing (Content-Length, chunked or none) and whether the
 * connection closes. The finished head is then queued whole. A body is pulled from
 * callback_content_body_get_tx_data by fill_content_body, with tx_body_remaining counting what is
 * still owed and tx_chunked adding chunk framing. get_outgoing_data drains the queue to the
 * caller, refilling the body first and acting on a pending close once nothing is left.
 */
#include "zell_http_data_processor.h"

#include <string.h>

#include "zell_base64.h"
#include "zell_debug_log.h"
#include "zell_http_data_processor_text.h"
#include "zell_words.h"

namespace {

const char CRLF[] = "\r\n";
const char LAST_CHUNK[] = "0\r\n\r\n";

// The printable range that goes into a request line unchanged.
int needs_percent_encoding(unsigned char byte)
{
    return byte < 0x21 || byte > 0x7E;
}

void append_target(zell_fixed_string *text, const char *target, int encode)
{
    if (!encode) {
        text->append(target);
        return;
    }
    for (const unsigned char *byte = (const unsigned char *)target; *byte != '\0'; byte++) {
        // Each such byte becomes a percent sign and two lowercase hex digits: a space gives "%20",
        // and the byte 0xC3 gives "%c3".
        if (needs_percent_encoding(*byte))
            text->append_printf("%%%02x", *byte);
        else
            text->append_char((char)*byte);
    }
}

int fits_auth_field(char *field, const char *text)
{
    if (text == nullptr)
        text = "";
    zell_http_copy_cut(field, ZELL_HTTP_AUTH_CAPACITY, text);
    // The length is taken from the uncut text, so a too-long value is refused yet the field still
    // keeps its first ZELL_HTTP_AUTH_CAPACITY - 1 characters.
    if (strlen(text) < ZELL_HTTP_AUTH_CAPACITY)
        return 1;
    zell_fixed_string message(
        "Error in zell_http_data_processor_oline::set_basic_authenticaion_credentials() - incoming string '");
    message.append(text);
    message.append("' too long.");
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
    return 0;
}

} // namespace

const char *zell_http_data_processor_oline::version_string() const
{
    return force_http10 ? "HTTP/1.0" : "HTTP/1.1";
}

int zell_http_data_processor_oline::check_busy(const char *operation)
{
    // A failed queue or an announced close refuses the message silently; only a body still owed by
    // the previous message is reported. A negative remaining count does not block.
    if (close_after_receive || failed)
        return 1;
    if (tx_body_remaining <= 0)
        return 0;
    zell_fixed_string message("Error in zell_http_data_processor_oline, attempt to '");
    message.append(operation);
    message.append("' without completing previous message.");
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
    return 1;
}

void zell_http_data_processor_oline::write_common_headers(zell_fixed_string *text, int is_request,
                                                          int32_t body_length)
{
    if (text == nullptr) {
        zell_debug_message("Error in zell_http_data_processor_oline::write_common_headers(), NULL text.",
                           ZELL_MSG_USAGE);
        return;
    }
    // Reset on every head, so the framing of one message never carries over into the next.
    tx_chunked = 0;
    if (body_length == 0) {
        text->append("Content-Length: 0\r\n");
    } else if (use_chunked && http_version > 10 && !force_http10) {
        tx_chunked = 1;
        text->append("Transfer-Encoding: chunked\r\n");
    } else if (body_length > 0) {
        text->append_printf("Content-Length: %d\r\n", body_length);
    }
    // A requested close, an http_version of 10 or less, or a forced 1.0 each lead to a Connection:
    // close line below.
    int must_close = request_close || http_version <= 10 || force_http10;
    if (!is_request) {
        if (must_close || body_length < 0) {
            text->append("Connection: close\r\n");
            // get_outgoing_data acts on this once the queue has drained, asking for the connection
            // to be closed.
            close_after_send = 1;
        }
        return;
    }
    // Either field being nonempty sends the header; for user "a" and password "b", the encoded
    // "a:b" is "YTpi".
    if (auth_user[0] != '\0' || auth_password[0] != '\0') {
        zell_fixed_string credentials(auth_user);
        credentials.append_char(':');
        credentials.append(auth_password);
        text->append("Authorization: Basic ");
        zell_base64_encode(text, credentials.text, credentials.length);
        text->append(CRLF);
    }
    text->append("Accept-Encoding: identity\r\n");
    if (send_expect_continue)
        text->append("Expect: 100-continue\r\n");
    if (must_close) {
        text->append("Connection: close\r\n");
        // From now on, check_busy refuses every further message on this connection.
        close_after_receive = 1;
    }
}

// Part of a message cannot be taken back out of the queue, so a message that
// did not fit leaves the connection unusable.
int zell_http_data_processor_oline::queue_bytes(const char *data, int count)
{
    if (tx_queue.put_bytes(data, count) == count)
        return 1;
    zell_debug_message("Error in zell_http_data_processor_oline::queue_bytes(), send queue refused the message.",
                       ZELL_MSG_RESOURCE);
    // With failed set, get_outgoing_data returns -1 and check_busy refuses any new message.
    failed = 1;
    return 0;
}

int zell_http_data_processor_oline::queue_text(const char *text)
{
    return queue_bytes(text, (int)strlen(text));
}

int zell_http_data_processor_oline::queue_last_chunk()
{
    return queue_text(LAST_CHUNK);
}

// The request line and Host line shared by every request; 0 when busy.
int zell_http_data_processor_oline::start_request(const char *operation, const char *word, const char *host_name,
                                                  const char *target, int encode_target, zell_fixed_string *text)
{
    if (check_busy(operation))
        return 0;
    if (target == nullptr || target[0] == '\0')
        target = "/";
    // sent_method keeps the method word, cut to its buffer, and text->set discards whatever the
    // caller's string held.
    zell_http_copy_cut(sent_method, sizeof sent_method, word);
    text->set(word);
    text->append_char(' ');
    // A GET for host "h" and target "/a b" gives "GET /a%20b HTTP/1.1\r\nHost: h\r\n"; HEAD and
    // POST pass the target unencoded.
    append_target(text, target, encode_target);
    text->append_char(' ');
    text->append(version_string());
    text->append(CRLF);
    text->append("Host: ");
    text->append(host_name);
    text->append(CRLF);
    return 1;
}

// Common headers, cookie lines and the empty line end every head but the
// fixed responses'; the head then goes to the queue.
int zell_http_data_processor_oline::finish_head(zell_fixed_string *text, int is_request, int32_t body_length)
{
    write_common_headers(text, is_request, body_length);
    write_set_cookie_lines(text);
    text->append(CRLF);
    return queue_text(text->text);
}

void zell_http_data_processor_oline::append_content_type(zell_fixed_string *text, int content_code)
{
    text->append("Content-Type: ");
    text->append(content_type_name(content_code));
    text->append("; charset=utf-8\r\n");
}

int zell_http_data_processor_oline::start_bodiless_request(const char *operation, const char *word,
                                                           const char *host_name, const char *target,
                                                           int encode_target)
{
    zell_fixed_string text;
    if (!start_request(operation, word, host_name, target, encode_target, &text))
        return 0;
    // client_mode is set only once the request line was accepted; a body length of 0 makes the
    // head say Content-Length: 0.
    client_mode = 1;
    return finish_head(&text, 1, 0);
}

int zell_http_data_processor_oline::start_http_GET(const char *host_name, const char *target)
{
    return start_bodiless_request("start_http_GET", "GET", host_name, target, 1);
}

int zell_http_data_processor_oline::start_http_HEAD(const char *host_name, const char *target)
{
    return start_bodiless_request("start_http_HEAD", "HEAD", host_name, target, 0);
}

int zell_http_data_processor_oline::start_http_POST(const char *host_name, const char *target, int content_code,
                                                    int32_t body_length)
{
    zell_fixed_string text;
    if (!start_request("start_http_POST", "POST", host_name, target, 0, &text))
        return 0;
    append_content_type(&text, content_code);
    client_mode = 1;
    if (!finish_head(&text, 1, body_length))
        return 0;
    // This is set only after the head is queued, so the check_busy before it judged the previous
    // message's count. fill_content_body then pulls as much body as the callback has now.
    tx_body_remaining = body_length;
    return fill_content_body();
}

int zell_http_data_processor_oline::send_response(int status_code, int content_code, int32_t body_length,
                                                  const char *reason_text)
{
    if (check_busy("send_response"))
        return 0;
    zell_fixed_string text(version_string());
    text.append_printf(" %d ", status_code);
    text.append(reason_text);
    text.append(CRLF);
    append_content_type(&text, content_code);
    if (!finish_head(&text, 0, body_length))
        return 0;
    // A HEAD answer announces the length but carries no body.
    tx_body_remaining = strcmp(method, "HEAD") == 0 ? 0 : body_length;
    return fill_content_body();
}

int zell_http_data_processor_oline::send_fixed_response(const char *operation, const char *status_text,
                                                        const char *extra_line)
{
    if (check_busy(operation))
        return 0;
    // The status text follows the version directly, so it must begin with a space, as every
    // caller's does.
    zell_fixed_string text(version_string());
    text.append(status_text);
    text.append(CRLF);
    // The extra line is appended as it is and must already end in CRLF, as the Location line does.
    if (extra_line != nullptr)
        text.append(extra_line);
    // Length 0 gives Content-Length: 0 and no body; these heads carry neither cookie lines nor a
    // content type.
    write_common_headers(&text, 0, 0);
    text.append(CRLF);
    return queue_text(text.text);
}

int zell_http_data_processor_oline::send_response_100()
{
    return send_fixed_response("send_response_100", " 100 continue", nullptr);
}

int zell_http_data_processor_oline::send_response_301(const char *url)
{
    zell_fixed_string location("Location: ");
    location.append(url);
    location.append(CRLF);
    return send_fixed_response("send_response_301", " 301 Moved Permanently", location.text);
}

// The fixed responses whose status line ends in a reason the caller may give.
int zell_http_data_processor_oline::send_reason_response(const char *operation, const char *code,
                                                         const char *reason_text, const char *default_reason)
{
    // The code carries both spaces, so " 400 " with no reason becomes " 400 Bad request".
    if (reason_text == nullptr || reason_text[0] == '\0')
        reason_text = default_reason;
    zell_fixed_string status_text(code);
    status_text.append(reason_text);
    return send_fixed_response(operation, status_text.text, nullptr);
}

int zell_http_data_processor_oline::send_response_400(const char *reason_text)
{
    // Set before the busy check, so it stays set even when the response is refused. It makes
    // write_common_headers add Connection: close and set close_after_send.
    request_close = 1;
    return send_reason_response("send_response_400", " 400 ", reason_text, "Bad request");
}

int zell_http_data_processor_oline::send_response_413(const char *reason_text)
{
    return send_reason_response("send_response_413", " 413 ", reason_text, "Content Body Too Large");
}

int zell_http_data_processor_oline::send_response_415(const char *reason_text)
{
    return send_reason_response("send_response_415", " 415 ", reason_text, "Content Body in Unsupported Format");
}

int zell_http_data_processor_oline::send_response_501()
{
    return send_fixed_response("send_response_501", " 501 Unimplemented", nullptr);
}

int zell_http_data_processor_oline::fill_content_body()
{
    if (tx_body_remaining == 0)
        return 1;
    if (callback_content_body_get_tx_data == nullptr) {
        zell_debug_message("Error in zell_http_data_processor_oline::fill_content_body(), tx callback function was NULL.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    char buffer[ZELL_HTTP_TX_PIECE_SIZE];
    for (;;) {
        // Each request asks for at most one piece and never past a positive remaining count. A
        // negative count, meaning an unknown length, asks for a full piece every time.
        int asked = ZELL_HTTP_TX_PIECE_SIZE;
        if (tx_body_remaining > 0 && tx_body_remaining < asked)
            asked = tx_body_remaining;
        int placed = callback_content_body_get_tx_data(this, user_data, buffer, asked);
        // A return below -1 fails, 0 means no data yet so a later get_outgoing_data asks again,
        // and -1 ends the body.
        if (placed < -1)
            return 0;
        if (placed == 0)
            return 1;
        if (placed == -1) {
            // Without chunks, an early end is accepted only when no length was announced; with
            // chunks, the last chunk closes the body whatever length was announced.
            if (!tx_chunked)
                return tx_body_remaining < 0;
            tx_body_remaining = 0;
            return queue_last_chunk();
        }
        if (placed > asked) {
            zell_debug_message("Error in zell_http_data_processor_oline::fill_content_body(), tx callback returned "
                               "more bytes than asked for.",
                               ZELL_MSG_RUNTIME);
            return 0;
        }
        zell_fixed_string size_line;
        if (tx_chunked) {
            // For 300 bytes placed, the size line is "12c\r\n", followed by the 300 bytes and then
            // CRLF.
            size_line.printf("%x%s", placed, CRLF);
            if (!queue_text(size_line.text))
                return 0;
        }
        if (!queue_bytes(buffer, placed))
            return 0;
        if (tx_body_remaining > 0)
            tx_body_remaining -= placed;
        if (tx_chunked && !queue_text(CRLF))
            return 0;
        // With 300 remaining and 300 placed, the count reaches 0 here and a chunked body ends with
        // "0\r\n\r\n".
        if (tx_body_remaining == 0)
            return tx_chunked ? queue_last_chunk() : 1;
    }
}

int zell_http_data_processor_oline::get_outgoing_data(char *buffer, int size)
{
    if (buffer == nullptr) {
        zell_debug_message("Error in zell_http_data_processor_oline::get_outgoing_data(), NULL buffer.", ZELL_MSG_USAGE);
        return -1;
    }
    if (size < 1 || failed)
        return -1;
    if (tx_body_remaining != 0 && !fill_content_body())
        return -1;
    if (in_body || !tx_queue.is_empty())
        return tx_queue.read_block(buffer, size);
    // Reached only with nothing queued, so a close never cuts off bytes still waiting to be sent.
    if (close_after_send)
        request_connection_close();
    if (rejecting)
        failed = 1;
    return 0;
}

int zell_http_data_processor_oline::set_basic_authenticaion_credentials(const char *user, const char *password)
{
    auth_user[0] = '\0';
    auth_password[0] = '\0';
    // Both fields are filled before the results are combined, so a too-long user still leaves the
    // password set; the result is 1 only when both fit.
    int user_fits = fits_auth_field(auth_user, user);
    int password_fits = fits_auth_field(auth_password, password);
    return user_fits && password_fits;
}
