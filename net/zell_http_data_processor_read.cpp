/*
 * Reads incoming HTTP/1.x bytes for the processor. process_incoming_data hands the bytes to
 * process_incoming_block in a loop, and each call handles a prefix routed by state.
 * accumulate_line builds the lines of a header block and of the chunk framing, and
 * header_line_parse fills the parsed fields. end_of_header_block then uses message_has_body to
 * decide whether body bytes follow. Plain or chunked body bytes go to the content callback until
 * complete_message calls the completion callback and resets the line state for the next message on
 * the same connection. The file also holds the constructor, the destructor and the content-type
 * table behind content_type_name.
 */
#include "zell_http_data_processor.h"

#include <string.h>

#include "zell_debug_log.h"
#include "zell_http_data_processor_text.h"
#include "zell_words.h"

namespace {

// An overlong header line is parsed in its cut form, since accumulate_line stops appending at this
// length.
const int32_t LINE_LIMIT = ZELL_FIXED_STRING_CAPACITY - 1;

struct content_type_entry {
    int code;
    const char *name;
};

// Names are matched whole against the first token of a Content-Type value. A code not listed has
// no name here.
const content_type_entry content_types[] = {
    { ZELL_HTTP_CONTENT_TEXT_PLAIN, "text/plain" },
    { ZELL_HTTP_CONTENT_TEXT_HTML, "text/html" },
    { ZELL_HTTP_CONTENT_FORM_URLENCODED, "application/x-www-form-urlencoded" },
    { ZELL_HTTP_CONTENT_XML, "application/xml" },
    { ZELL_HTTP_CONTENT_RSS_XML, "application/rss+xml" },
    { ZELL_HTTP_CONTENT_JSON, "application/json" },
    { ZELL_HTTP_CONTENT_OCTET_STREAM, "application/octet-stream" },
};

void warn_line(const char *what, const char *text, const char *tail, uint32_t category)
{
    zell_fixed_string message("Warning in zell_http_data_processor_oline::");
    message.append(what);
    message.append(text);
    message.append(tail);
    zell_debug_message(message.text, category);
}

void report_null(const char *function, const char *what)
{
    zell_fixed_string message;
    message.printf("Error in zell_http_data_processor_oline::%s(), NULL %s.", function, what);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
}

// Prefixes the header parser's name, so every header warning reads as coming from
// header_line_parse.
void warn_header(const char *what, const char *text, const char *tail, uint32_t category)
{
    zell_fixed_string reason("header_line_parse(), ");
    reason.append(what);
    warn_line(reason.text, text, tail, category);
}

int content_type_code(const char *text)
{
    // The token runs up to the first ';', space or tab. Requiring equal length keeps "text/htmlx"
    // from matching "text/html". For example, "text/html; charset=utf-8" gives a token of 9
    // characters and TEXT_HTML.
    size_t token = strcspn(text, "; \t");
    for (const content_type_entry &entry : content_types) {
        if (strlen(entry.name) == token && zell_http_starts_with(text, entry.name))
            return entry.code;
    }
    return ZELL_HTTP_CONTENT_OTHER;
}

// Header values are walked as words with commas and semicolons as blanks.
void separators_to_spaces(char *text)
{
    for (; *text != '\0'; text++) {
        if (*text == ',' || *text == ';')
            *text = ' ';
    }
}

// Interim 1xx responses, 204 and 304 never carry a body, whatever their headers say.
int is_status_without_body(int32_t status)
{
    return (status >= 100 && status <= 199) || status == 204 || status == 304;
}

// Read without the C library so that the process locale cannot change the
// decimal point; only the size of the value matters to the caller.
double decimal_fraction(const char *text)
{
    double sign = 1.0;
    if (*text == '+' || *text == '-')
        sign = *text++ == '-' ? -1.0 : 1.0;
    double value = 0.0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = value * 10.0 + (*text - '0');
    if (*text == '.') {
        double scale = 0.1;
        // Each digit after the point adds a tenth of the previous weight, so "0.95" reads as 0.9 +
        // 0.05.
        for (text++; *text >= '0' && *text <= '9'; text++, scale /= 10.0)
            value += (*text - '0') * scale;
    }
    return sign * value;
}

int32_t saturating_add(int32_t total, int32_t piece)
{
    // Clamps instead of overflowing. For example, a total of INT32_MAX - 5 plus a piece of 10
    // gives INT32_MAX.
    return total > INT32_MAX - piece ? INT32_MAX : total + piece;
}

} // namespace

const char *zell_http_data_processor_oline::content_type_name(int code)
{
    for (const content_type_entry &entry : content_types) {
        if (entry.code == code)
            return entry.name;
    }
    // Any code without a table entry, NONE and OTHER included, gets this name.
    return "binary/unknown";
}

zell_http_data_processor_oline::zell_http_data_processor_oline()
    : send_expect_continue(0), force_http10(0), use_chunked(0), failed(0), rejecting(0), client_mode(0),
      tx_body_remaining(0), close_after_send(0), close_after_receive(0), request_close(0), tx_chunked(0),
      received_cookies(nullptr), cookies_to_send(nullptr), callback_message_received(nullptr),
      callback_content_data_received(nullptr), callback_message_complete(nullptr),
      callback_close_connection(nullptr), callback_content_body_get_tx_data(nullptr), user_data(nullptr)
{
    sent_method[0] = '\0';
    auth_user[0] = '\0';
    auth_password[0] = '\0';
    cookie_prefix[0] = '\0';
    // The owner settings, callbacks and lists start cleared, and reset_message puts the line state
    // and parsed fields into their start values.
    reset_message();
}

zell_http_data_processor_oline::~zell_http_data_processor_oline()
{
    // Each list owns its records, so both are freed with the processor.
    zell_http_cookie::free_list(received_cookies);
    zell_http_cookie::free_list(cookies_to_send);
}

void zell_http_data_processor_oline::reset_message()
{
    in_body = 0;
    body_received = 0;
    empty_line();
    last_line_end = 0;
    line_count = 0;
    in_headers = 0;
    clear_parsed_fields();
}

void zell_http_data_processor_oline::clear_parsed_fields()
{
    rx_chunked = 0;
    chunk_state = 0;
    chunk_remaining = 0;
    first_line.clear();
    version_text[0] = '\0';
    // A message without a readable version is treated like the 20 that
    // try_extract_http_version_number gives for unknown versions.
    http_version = 20;
    expect_continue_received = 0;
    transfer_encoding[0] = '\0';
    content_type_text[0] = '\0';
    content_type = ZELL_HTTP_CONTENT_NONE;
    status = 0;
    reason[0] = '\0';
    method[0] = '\0';
    host[0] = '\0';
    path[0] = '\0';
    query[0] = '\0';
    content_length = -1;
}

void zell_http_data_processor_oline::empty_line()
{
    line.clear();
    line_complete = 0;
    previous_byte = 0;
}

int zell_http_data_processor_oline::process_incoming_data(const char *data, int length)
{
    if (data == nullptr) {
        report_null("process_incoming_data", "data");
        return -1;
    }
    // An empty or negative length is refused with -1 before any state changes.
    if (length < 1)
        return -1;
    int offset = 0;
    while (offset < length) {
        int consumed = process_incoming_block(data + offset, length - offset);
        if (consumed < 0)
            return -1;
        // A zero return while rejecting means the 400 reply is queued, so the rest of the bytes
        // are dropped and 0 reports that. Otherwise zero only means the block ended a line at a
        // byte it left unread, and the loop reads that byte next.
        if (consumed == 0 && rejecting)
            return 0;
        offset += consumed;
    }
    return 1;
}

int zell_http_data_processor_oline::process_incoming_block(const char *data, int length)
{
    // failed is sticky, so every call after a failure returns -1 without reading.
    if (data == nullptr || length < 1 || failed)
        return -1;
    // A rejected request's remaining bytes are counted as handled so that the caller's loop ends.
    if (rejecting)
        return length;
    if (!in_body)
        return process_header_block(data, length);
    if (!rx_chunked)
        return process_plain_body(data, length);
    return process_chunked_body(data, length);
}

// A line after which body bytes come: the empty line that ends a header
// block, or a chunk-size line.
int zell_http_data_processor_oline::body_follows_line() const
{
    if (!in_body)
        return line_count > 0 && line.length == 0;
    return rx_chunked && chunk_state == 1;
}

// A bare CR or LF ends a line only once the next byte shows that it is not
// the first half of a CR LF or LF CR pair. Before body bytes only the pair
// the previous line ended with is taken, so a sender of bare line ends does
// not lose a body that begins with CR or LF.
int zell_http_data_processor_oline::accumulate_line(const char *data, int length)
{
    if (data == nullptr) {
        report_null("accumulate_line", "data");
        return 0;
    }
    int consumed = 0;
    while (consumed < length) {
        char byte = data[consumed];
        // A CR or LF seen last could start a pair or stand alone, and only the current byte
        // decides which.
        int after_terminator = previous_byte == '\r' || previous_byte == '\n';
        int pair = (byte == '\n' && previous_byte == '\r') || (byte == '\r' && previous_byte == '\n');
        // Only matters just before body bytes. For example, when header lines end in a bare LF,
        // the empty line "\n" followed by a body starting with CR would look like an LF CR pair.
        // last_line_end is 0, not '\n', so the pair is dropped, the line ends at the LF and the CR
        // stays as the first body byte.
        if (pair && body_follows_line() && last_line_end != previous_byte)
            pair = 0;
        if (pair) {
            consumed++;
            line_complete = 1;
            last_line_end = previous_byte;
            previous_byte = 0;
            return consumed;
        }
        // A bare line end: the line closes before the current byte, which is left unread for the
        // next call.
        if (after_terminator) {
            line_complete = 1;
            last_line_end = 0;
            previous_byte = 0;
            return consumed;
        }
        consumed++;
        // CR and LF never enter the line text, and characters past LINE_LIMIT are dropped.
        if (byte != '\r' && byte != '\n' && line.length < LINE_LIMIT)
            line.append_char(byte);
        previous_byte = (unsigned char)byte;
    }
    // Input ran out mid-line. line_complete stays clear, and previous_byte keeps the pending CR or
    // LF for the next piece.
    return consumed;
}

int zell_http_data_processor_oline::process_header_block(const char *data, int length)
{
    int consumed = accumulate_line(data, length);
    if (!line_complete)
        return consumed;
    if (line.length > 0) {
        line_count++;
        int result = header_line_parse(line.text);
        // A server answers any bad header result, 1 or 2, with 400, closes after sending and then
        // swallows the input. A client fails only on result 1 and skips a line that gave 2.
        if (result != 0 && !client_mode) {
            if (!send_response_400("Bad Request")) {
                failed = 1;
                return -1;
            }
            close_after_send = 1;
            rejecting = 1;
            return 0;
        }
        if (result == 1) {
            failed = 1;
            return -1;
        }
        empty_line();
        return consumed;
    }
    // Empty lines before a message's first line are skipped, including the empty line that follows
    // a last chunk.
    if (line_count == 0) {
        empty_line();
        return consumed;
    }
    return end_of_header_block(consumed);
}

int zell_http_data_processor_oline::end_of_header_block(int consumed)
{
    line_count++;
    // A client must have read a status line and a server a request line. For example, a server
    // that receives "HTTP/1.1 200 OK" sets status 200 and fails here.
    if (client_mode ? status <= 0 : status > 0) {
        failed = 1;
        return -1;
    }
    int has_body = message_has_body();
    // in_body is set before headers_complete, so callback_message_received already sees whether a
    // body follows.
    if (has_body) {
        in_body = 1;
        body_received = 0;
        empty_line();
    }
    if (!headers_complete()) {
        failed = 1;
        return -1;
    }
    // failed may have been set while headers_complete ran, by a callback. Then 0 is returned and
    // the next block call returns -1.
    if (failed)
        return 0;
    // Without a body, the message completes on its empty line.
    if (!has_body)
        return complete_message(consumed);
    in_headers = 0;
    empty_line();
    return consumed;
}

// Returns -1 when the content callback refuses the piece, 0 when failed was set meanwhile, and 1
// to go on.
int zell_http_data_processor_oline::pass_body_piece(const char *data, int piece)
{
    if (!content_data_received(data, piece)) {
        failed = 1;
        return -1;
    }
    if (failed)
        return 0;
    return 1;
}

// Only a plain body is counted: chunk data is measured by chunk_remaining.
int zell_http_data_processor_oline::process_plain_body(const char *data, int length)
{
    int piece = length;
    // The piece never runs past the announced length. For example, with a length of 10, 7 bytes
    // received and 5 arriving, 3 are passed, the message completes and the other 2 begin the next
    // message.
    if (content_length >= 0 && piece > content_length - body_received)
        piece = content_length - body_received;
    int passed = pass_body_piece(data, piece);
    if (passed <= 0)
        return passed;
    body_received = saturating_add(body_received, piece);
    // Without a Content-Length, the body runs until the connection closes, where finish_on_close
    // completes it.
    if (content_length < 0 || body_received < content_length)
        return piece;
    return complete_message(piece);
}

int zell_http_data_processor_oline::process_chunked_body(const char *data, int length)
{
    if (chunk_state == 2) {
        // For example, with 5 bytes left in the chunk and 8 arriving, 5 are passed, the state
        // moves to 3 and the other 3 are read as framing.
        int piece = length < chunk_remaining ? length : chunk_remaining;
        int passed = pass_body_piece(data, piece);
        if (passed <= 0)
            return passed;
        chunk_remaining -= piece;
        if (chunk_remaining == 0) {
            chunk_state = 3;
            empty_line();
        }
        return piece;
    }
    int consumed = accumulate_line(data, length);
    if (!line_complete)
        return consumed;
    // In state 3 the only line allowed is the empty one after chunk data, and it leads to a new
    // size line. Any text there is refused with -1.
    if (chunk_state != 1) {
        if (line.length > 0)
            return -1;
        chunk_state = 1;
        empty_line();
        return consumed;
    }
    // A size that does not fit in 31 bits is as malformed as one that is
    // not a number: it must never turn into a negative or short count.
    if (line.length == 0 || !zell_http_parse_hex(line.text, &chunk_remaining))
        return -1;
    // A zero-size chunk ends the message right after its size line. The empty line after it then
    // arrives with line_count 0 and is skipped.
    if (chunk_remaining == 0)
        return complete_message(consumed);
    chunk_state = 2;
    empty_line();
    return consumed;
}

int zell_http_data_processor_oline::complete_message(int consumed)
{
    in_headers = 0;
    in_body = 0;
    if (!message_complete()) {
        failed = 1;
        return -1;
    }
    if (failed)
        return 0;
    // A close asked for by an interim 1xx response waits until a final message completes.
    if (close_after_receive && !(status >= 100 && status <= 199))
        request_connection_close();
    empty_line();
    // Resetting line_count lets leading empty lines of the next message be skipped.
    line_count = 0;
    return consumed;
}

void zell_http_data_processor_oline::request_connection_close()
{
    // The callback is optional. Clearing the flags afterwards keeps one close from being requested
    // twice.
    if (callback_close_connection != nullptr)
        callback_close_connection(this, user_data);
    close_after_send = 0;
    close_after_receive = 0;
    request_close = 0;
    in_headers = 0;
}

int zell_http_data_processor_oline::content_data_received(const char *data, int length)
{
    // A missing content callback counts as a refusal, so any body fails the message.
    if (callback_content_data_received == nullptr)
        return 0;
    return callback_content_data_received(this, user_data, data, length);
}

int zell_http_data_processor_oline::message_complete()
{
    if (callback_message_complete == nullptr)
        return 0;
    return callback_message_complete(this, user_data);
}

// The chunked-body end is never queued here: fill_content_body queues it as
// soon as the body source ends, and a HEAD answer must not carry one. Only a
// body that runs until the close is complete when it ends; one with an
// announced length or chunks is cut short.
void zell_http_data_processor_oline::finish_on_close()
{
    if (failed)
        return;
    // Only a plain body with no announced length that got at least one byte is reported complete.
    // An empty body ended by the close is not.
    if (in_body && !rx_chunked && content_length < 0 && body_received > 0)
        message_complete();
    in_body = 0;
    in_headers = 0;
}

int zell_http_data_processor_oline::header_line_parse(const char *text)
{
    if (text == nullptr) {
        report_null("header_line_parse", "line");
        return 1;
    }
    // The first non-empty line of a message starts fresh. A line starting with "HTTP/" is read as
    // a status line and anything else as a request line.
    if (!in_headers) {
        clear_parsed_fields();
        line_count = 1;
        in_headers = 1;
        if (zell_http_starts_with(text, "HTTP/")) {
            if (parse_status_line(text))
                return 0;
            warn_line("header_line_parse(), failed to parse response line '", text, "'.", ZELL_MSG_MALFORMED);
            return 1;
        }
        // An unparsable request line gives 1, which fails a client and gets a 400 reply from a
        // server.
        return parse_request_line(text) ? 0 : 1;
    }
    // Each known header: its handler gets the text from the second word on;
    // a header without one is answered by its warning and result here.
    static const struct {
        const char *name;
        int (zell_http_data_processor_oline::*parse)(const char *line, const char *value);
        const char *missing_warning;
        const char *missing_tail;
        uint32_t category;
        // missing_result is the answer for a header with nothing after its name: 1 marks a fatal
        // fault, 2 a fault only a server rejects, and 0 no fault.
        int missing_result;
    } headers[] = {
        { "Content-Length:", &zell_http_data_processor_oline::header_content_length, "got bad content length, line: ",
          "", ZELL_MSG_MALFORMED, 1 },
        { "Content-Type:", &zell_http_data_processor_oline::header_content_type, "got bad content type line: ", "",
          ZELL_MSG_MALFORMED, 2 },
        { "Connection:", &zell_http_data_processor_oline::header_connection, "got bad Connection: line: ", "",
          ZELL_MSG_MALFORMED, 2 },
        { "Expect:", &zell_http_data_processor_oline::header_expect, "got bad Expect: line: ", "", ZELL_MSG_MALFORMED,
          2 },
        { "Transfer-Encoding:", &zell_http_data_processor_oline::header_transfer_encoding,
          "got bad transfer encoding line: ", "", ZELL_MSG_MALFORMED, 2 },
        { "Host:", &zell_http_data_processor_oline::header_host, "got empty host line '", "'.", ZELL_MSG_CONNECTION, 2 },
        { "Cookie:", &zell_http_data_processor_oline::header_cookie, nullptr, "", 0, 0 },
    };
    for (const auto &header : headers) {
        if (!zell_word_equal(text, header.name))
            continue;
        // next_arg gives the text from the second word on, or null when the name stands alone.
        // Headers not listed fall through and return 0.
        const char *value = next_arg(text);
        if (value != nullptr)
            return (this->*header.parse)(text, value);
        if (header.missing_warning != nullptr)
            warn_header(header.missing_warning, text, header.missing_tail, header.category);
        return header.missing_result;
    }
    return 0;
}

int zell_http_data_processor_oline::header_content_length(const char *line, const char *value)
{
    // A negative or unparsable length gives 1, which fails a client outright.
    if (zell_http_parse_decimal(value, &content_length) && content_length >= 0)
        return 0;
    warn_header("got bad content length, line: ", line, "", ZELL_MSG_MALFORMED);
    return 1;
}

int zell_http_data_processor_oline::header_content_type(const char *, const char *value)
{
    zell_http_copy_cut(content_type_text, sizeof content_type_text, value);
    // The code is taken from the full value, so cutting the stored text cannot change it.
    content_type = content_type_code(value);
    return 0;
}

int zell_http_data_processor_oline::header_connection(const char *line, const char *value)
{
    // Works on a copy, so the line stays as it was for the warning. For example, "keep-alive,
    // close" becomes the words "keep-alive" and "close".
    zell_fixed_string words(value);
    separators_to_spaces(words.text);
    const char *word = words.text;
    while (zell_http_is_blank(*word))
        word++;
    for (; word != nullptr && *word != '\0'; word = next_arg(word)) {
        if (zell_word_equal(word, "close")) {
            // A status of 0 means a request, so the server closes after sending its reply. In a
            // response, the client closes after receiving it.
            if (status <= 0) {
                close_after_send = 1;
                request_close = 1;
            } else {
                close_after_receive = 1;
            }
        } else if (!zell_word_equal(word, "te") && !zell_word_equal(word, "keep-alive")) {
            // Tokens other than close, te and keep-alive only raise a warning and never fail the
            // line.
            warn_header("got questionable Connection: line: ", line, "", ZELL_MSG_CONNECTION);
        }
    }
    return 0;
}

int zell_http_data_processor_oline::header_expect(const char *line, const char *value)
{
    for (const char *word = value; word != nullptr; word = next_arg(word)) {
        char expectation[ZELL_HTTP_REASON_CAPACITY];
        zell_http_copy_word(expectation, sizeof expectation, word);
        // Parameters after ';' are cut off, so "100-continue;x=1" still matches.
        expectation[strcspn(expectation, ";")] = '\0';
        if (zell_word_equal(expectation, "100-continue")) {
            expect_continue_received = 1;
            return 0;
        }
    }
    warn_header("got bad Expect: line: ", line, "", ZELL_MSG_MALFORMED);
    // No 100-continue word anywhere gives 2, so a server rejects the request.
    return 2;
}

int zell_http_data_processor_oline::header_transfer_encoding(const char *, const char *value)
{
    zell_http_copy_cut(transfer_encoding, sizeof transfer_encoding, value);
    separators_to_spaces(transfer_encoding);
    // chunk_state 1 makes the first body line read a chunk-size line.
    if (zell_word_equal(transfer_encoding, "chunked")) {
        rx_chunked = 1;
        chunk_state = 1;
    }
    return 0;
}

int zell_http_data_processor_oline::header_host(const char *, const char *value)
{
    char incoming[ZELL_HTTP_HOST_CAPACITY];
    zell_http_copy_cut(incoming, sizeof incoming, value);
    // A second Host, or a Host that differs from the authority of an absolute request target, is
    // refused with 2. An identical one is accepted.
    if (host[0] != '\0' && strcmp(host, incoming) != 0)
        return 2;
    memcpy(host, incoming, sizeof host);
    return 0;
}

int zell_http_data_processor_oline::header_cookie(const char *, const char *value)
{
    // The Cookie header never fails a message, whatever its pairs hold.
    parse_cookie_header(value);
    return 0;
}

int zell_http_data_processor_oline::parse_status_line(const char *text)
{
    first_line.set(text);
    zell_http_copy_word(version_text, sizeof version_text, text);
    http_version = try_extract_http_version_number(version_text);
    const char *code = next_arg(text);
    int32_t value = 0;
    // The code must be a positive decimal followed by a reason phrase. "HTTP/1.1 200" with no
    // phrase returns 0, and status stays 0.
    if (code == nullptr || !zell_http_parse_decimal(code, &value) || value <= 0)
        return 0;
    const char *phrase = next_arg(code);
    if (phrase == nullptr)
        return 0;
    status = value;
    zell_http_copy_cut(reason, sizeof reason, phrase);
    return 1;
}

int zell_http_data_processor_oline::parse_request_line(const char *text)
{
    first_line.set(text);
    zell_http_copy_word(method, sizeof method, text);
    const char *target = next_arg(text);
    const char *version = target != nullptr ? next_arg(target) : nullptr;
    if (target == nullptr || version == nullptr)
        return 0;
    // Leading slashes are dropped. For example, "/a/b?x=1" gives path "a/b" and query "x=1".
    while (*target == '/')
        target++;
    zell_fixed_string part;
    for (; *target != '\0' && *target != ' ' && *target != '\t' && *target != '\n'; target++)
        part.append_char(*target);
    char *question = strchr(part.text, '?');
    if (question != nullptr) {
        *question = '\0';
        zell_http_copy_cut(query, sizeof query, question + 1);
    }
    char *scheme_end = strstr(part.text, "://");
    if (scheme_end == nullptr) {
        zell_http_copy_cut(path, sizeof path, part.text);
    } else {
        char *authority = scheme_end + 3;
        char *slash = strchr(authority, '/');
        if (slash != nullptr) {
            *slash = '\0';
            zell_http_copy_cut(path, sizeof path, slash + 1);
        }
        zell_http_copy_cut(host, sizeof host, authority);
    }
    zell_http_copy_word(version_text, sizeof version_text, version);
    http_version = try_extract_http_version_number(version_text);
    return 1;
}

int zell_http_data_processor_oline::try_extract_http_version_number(const char *text)
{
    if (!zell_http_starts_with(text, "HTTP/")) {
        warn_line("try_extract_http_version_number(), got bad http version '", text, "'.", ZELL_MSG_MALFORMED);
        return 20;
    }
    const char *number = text + 5;
    if (zell_word_equal(number, "1.0"))
        return 10;
    if (zell_word_equal(number, "1.1"))
        return 11;
    // Other numbers give 0 below 1 and 20 otherwise, so "0.9" gives 0 and "2.0" gives 20. The
    // small margin counts a value that is 1 within rounding as not below 1.
    double value = decimal_fraction(number);
    if (value <= 0.0)
        return 20;
    return value + 0.000001 < 1.0 ? 0 : 20;
}

int zell_http_data_processor_oline::message_has_body() const
{
    // Responses that never carry a body: 1xx, 204, 304 and the answer to a HEAD request this side
    // sent.
    if (status > 0 && (is_status_without_body(status) || strcmp(sent_method, "HEAD") == 0))
        return 0;
    // "identity" is no coding at all: the length decides as without the header.
    if (http_version > 10 && transfer_encoding[0] != '\0' && !has_identity_coding())
        return 1;
    if (content_length > 0)
        return 1;
    if (content_length == 0)
        return 0;
    // With no length and no coding, a response reads until close and a request has no body.
    return status > 0;
}

int zell_http_data_processor_oline::has_identity_coding() const
{
    const char *word = transfer_encoding;
    while (zell_http_is_blank(*word))
        word++;
    // identity counts anywhere in the list, not only as the first coding.
    for (; word != nullptr && *word != '\0'; word = next_arg(word)) {
        if (zell_word_equal(word, "identity"))
            return 1;
    }
    return 0;
}

int zell_http_data_processor_oline::headers_complete()
{
    // A 100 reply is owed to a request that asked for it and to any PUT or POST. It is only sent
    // by a server (status 0), above HTTP/1.0 and unless force_http10 is set. A failed send fails
    // the message.
    int interim_needed = expect_continue_received || strcmp(method, "PUT") == 0 || strcmp(method, "POST") == 0;
    if (http_version > 10 && status <= 0 && !force_http10 && interim_needed && !send_response_100())
        return 0;
    // A missing callback_message_received fails every message at its header block.
    if (callback_message_received == nullptr)
        return 0;
    return callback_message_received(this, user_data);
}
