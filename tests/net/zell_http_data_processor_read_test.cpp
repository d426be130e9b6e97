#include "zell_http_data_processor.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>

#include "skiff_log_capture.h"
#include "zell_http_processor_recorder.h"

namespace {

enum mode { SERVER, CLIENT_GET, CLIENT_HEAD };

struct exchange {
    const char *name;
    mode role;
    std::string input;
    int result;
    std::string events;
    std::string outgoing;
};

const std::string GET_REQUEST = "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n";
const std::string HEAD_REQUEST = "HEAD / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n";
const std::string BAD_REQUEST = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string CONTINUE = "HTTP/1.1 100 continue\r\nContent-Length: 0\r\n\r\n";

const exchange exchanges[] = {
    { "plain body", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, "M200[hello]C", GET_REQUEST },
    { "header names ignore case", CLIENT_GET, "HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\nhello world!", 1,
      "M200[hello world!]C", GET_REQUEST },
    { "name glued to value is another header", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nContent-Length:12\r\nContent-Length: 3\r\n\r\nabc", 1, "M200[abc]C", GET_REQUEST },
    { "no reason phrase", CLIENT_GET, "HTTP/1.1 200\r\n\r\n", -1, "", GET_REQUEST },
    { "status zero", CLIENT_GET, "HTTP/1.1 0 Zero\r\n\r\n", -1, "", GET_REQUEST },
    { "negative length", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, "", GET_REQUEST },
    { "length not a number", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -1, "", GET_REQUEST },
    { "length beyond 31 bits", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nab", -1, "",
      GET_REQUEST },
    { "length wrapping to 5", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\nab", -1, "",
      GET_REQUEST },
    { "largest length", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nab", 1, "M200[ab]",
      GET_REQUEST },
    { "chunked", CLIENT_GET, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 1,
      "M200[hello]C", GET_REQUEST },
    { "chunks with extension and upper case", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n", 1,
      "M200[abc0123456789]C", GET_REQUEST },
    { "chunk size beyond 31 bits", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nhello", -1, "M200", GET_REQUEST },
    { "chunk size wrapping to 5", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000005\r\nhello", -1, "M200", GET_REQUEST },
    { "chunk sizes with prefix and sign", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n+3\r\nabc\r\n0X0\r\n\r\n", 1,
      "M200[helloabc]C", GET_REQUEST },
    { "negative chunk size", CLIENT_GET, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello", -1,
      "M200", GET_REQUEST },
    { "chunk size not a number", CLIENT_GET, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello", -1,
      "M200", GET_REQUEST },
    { "data after chunk", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhiX\r\n0\r\n\r\n", -1, "M200[hi]", GET_REQUEST },
    { "bare line feeds", CLIENT_GET, "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 1, "M200[hi]C", GET_REQUEST },
    { "bare line feeds, body begins with CR", CLIENT_GET, "HTTP/1.1 200 OK\nContent-Length: 3\n\n\rhi", 1,
      "M200[\rhi]C", GET_REQUEST },
    { "bare carriage returns, body begins with LF", CLIENT_GET, "HTTP/1.1 200 OK\rContent-Length: 3\r\r\nhi", 1,
      "M200[\nhi]C", GET_REQUEST },
    { "CR LF lines, body begins with LF", CLIENT_GET, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\nx", 1,
      "M200[\nx]C", GET_REQUEST },
    { "bare line feeds, chunk begins with CR", CLIENT_GET,
      "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\n\rx\n0\n\n", 1, "M200[\rx]C", GET_REQUEST },
    { "last bare terminator waits for the next byte", CLIENT_GET, "HTTP/1.1 204 No Content\n\n", 1, "",
      GET_REQUEST },
    { "next byte ends the header block", CLIENT_GET, "HTTP/1.1 204 No Content\n\nH", 1, "M204C", GET_REQUEST },
    { "LF CR pairs", CLIENT_GET, "HTTP/1.1 204 No Content\n\r\n\r", 1, "M204C", GET_REQUEST },
    { "empty lines before status line", CLIENT_GET, "\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 1, "M204C",
      GET_REQUEST },
    { "HEAD answer has no body", CLIENT_HEAD, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 1, "M200C",
      HEAD_REQUEST },
    { "304 has no body", CLIENT_GET, "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n", 1, "M304C",
      GET_REQUEST },
    { "identity coding uses the length", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nz", 1, "M200[z]C", GET_REQUEST },
    { "identity coding is no body of its own", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 0\r\n\r\nHTTP/1.1 204 None\r\n\r\n", 1,
      "M200CM204C", GET_REQUEST },
    { "close after response", CLIENT_GET, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nz", 1,
      "M200[z]CX", GET_REQUEST },
    { "no close after interim response", CLIENT_GET, "HTTP/1.1 100 Continue\r\nConnection: close\r\n\r\n", 1,
      "M100C", GET_REQUEST },
    { "unknown length reads to the end", CLIENT_GET, "HTTP/1.0 200 OK\r\n\r\nabc", 1, "M200[abc]", GET_REQUEST },
    { "two responses", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 201 Made\r\nContent-Length: 1\r\n\r\nb", 1,
      "M200[a]CM201[b]C", GET_REQUEST },
    { "bad headers are ignored by a client", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nContent-Type:\r\nExpect: nothing\r\nHost:\r\nConnection:\r\nContent-Length: 0\r\n\r\n", 1,
      "M200C", GET_REQUEST },
    { "request sent to a client", CLIENT_GET, "GET / HTTP/1.1\r\n\r\n", -1, "", GET_REQUEST },
    { "request", SERVER, "GET /index.html?x=1 HTTP/1.1\r\nHost: h\r\n\r\n", 1, "MGET index.html?x=1@hC", "" },
    { "two different hosts", SERVER, "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\nGET / HTTP/1.1\r\n\r\n", 0, "X",
      BAD_REQUEST },
    { "the same host twice", SERVER, "GET / HTTP/1.1\r\nHost: a\r\nHOST: a\r\n\r\n", 1, "MGET ?@aC", "" },
    { "bad length to a server", SERVER, "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 0, "X", BAD_REQUEST },
    { "bad connection line to a server", SERVER, "GET / HTTP/1.1\r\nConnection:\r\n\r\n", 0, "X", BAD_REQUEST },
    { "request line without version", SERVER, "GET /\r\n\r\n", 0, "X", BAD_REQUEST },
    { "post gets continue", SERVER, "POST /f HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 1, "MPOST f?@[hello]C",
      CONTINUE },
    { "expect gets continue", SERVER, "GET / HTTP/1.1\r\nExpect: 100-continue;x\r\n\r\n", 1, "MGET ?@C", CONTINUE },
    { "no continue for 1.0", SERVER, "POST / HTTP/1.0\r\nContent-Length: 1\r\n\r\nq", 1, "MPOST ?@[q]C", "" },
    { "chunked request", SERVER, "PUT /u HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nq\r\n0\r\n\r\n", 1,
      "MPUT u?@[q]C", CONTINUE },
    { "response sent to a server", SERVER, "HTTP/1.1 200 OK\r\n\r\n", -1, "", "" },
    { "request close", SERVER, "GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", 1, "MGET ?@CX", "" },
};

struct run_result {
    int result;
    std::string events;
    std::string outgoing;
};

run_result run(const exchange &row, size_t piece)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    if (row.role == CLIENT_GET)
        processor.start_http_GET("h", "/");
    if (row.role == CLIENT_HEAD)
        processor.start_http_HEAD("h", "/");
    std::string outgoing = zell_http_drain_outgoing(&processor);
    int result = 1;
    for (size_t offset = 0; offset < row.input.size() && result == 1; offset += piece) {
        size_t length = std::min(piece, row.input.size() - offset);
        result = processor.process_incoming_data(row.input.data() + offset, (int)length);
    }
    outgoing += zell_http_drain_outgoing(&processor);
    return { result, recorder.finished(), outgoing };
}

} // namespace

TEST(zell_http_data_processor_read, exchanges_fed_in_pieces_of_every_size)
{
    skiff_log_capture log(0);
    for (const exchange &row : exchanges) {
        for (size_t piece = 1; piece <= row.input.size(); piece++) {
            run_result got = run(row, piece);
            EXPECT_EQ(row.result, got.result) << row.name << ", pieces of " << piece;
            EXPECT_EQ(row.events, got.events) << row.name << ", pieces of " << piece;
            EXPECT_EQ(row.outgoing, got.outgoing) << row.name << ", pieces of " << piece;
            if (got.events != row.events)
                break;
        }
    }
}

TEST(zell_http_data_processor_read, request_line_fields)
{
    struct row {
        const char *line;
        const char *method;
        const char *path;
        const char *query;
        const char *host;
        int http_version;
    };
    const row rows[] = {
        { "GET /index.html HTTP/1.1", "GET", "index.html", "", "", 11 },
        { "GET //a//b?x=1&y HTTP/1.0", "GET", "a//b", "x=1&y", "", 10 },
        { "GET /? HTTP/1.1", "GET", "", "", "", 11 },
        { "GET http://example.com/a/b?q HTTP/1.1", "GET", "a/b", "q", "example.com", 11 },
        { "GET http://example.com HTTP/1.1", "GET", "", "", "example.com", 11 },
        { "OPTIONS * HTTP/0.9", "OPTIONS", "*", "", "", 0 },
        { "GET / FTP/1.0", "GET", "", "", "", 20 },
    };
    skiff_log_capture log(0);
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        EXPECT_EQ(0, processor.header_line_parse(r.line)) << r.line;
        EXPECT_STREQ(r.method, processor.method) << r.line;
        EXPECT_STREQ(r.path, processor.path) << r.line;
        EXPECT_STREQ(r.query, processor.query) << r.line;
        EXPECT_STREQ(r.host, processor.host) << r.line;
        EXPECT_EQ(r.http_version, processor.http_version) << r.line;
        EXPECT_STREQ(r.line, processor.first_line.text);
        EXPECT_EQ(1, processor.in_headers);
        EXPECT_EQ(1, processor.line_count);
    }
}

TEST(zell_http_data_processor_read, version_numbers)
{
    struct row {
        const char *text;
        int version;
        bool warned;
    };
    const row rows[] = {
        { "HTTP/1.0", 10, false }, { "http/1.1", 11, false }, { "HTTP/0.9", 0, false },
        { "HTTP/2.0", 20, false }, { "HTTP/0", 20, false },   { "HTTP/0.9999995", 20, false },
        { "HTTP/1.1x", 20, false }, { "FTP/1.0", 20, true },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_http_data_processor_oline processor;
        EXPECT_EQ(r.version, processor.try_extract_http_version_number(r.text)) << r.text;
        std::string warning = std::string("Warning in zell_http_data_processor_oline::try_extract_http_version_number(), "
                                          "got bad http version '") + r.text + "'.";
        EXPECT_EQ(r.warned, log.contains(warning)) << r.text;
    }
}

TEST(zell_http_data_processor_read, header_lines_and_their_warnings)
{
    struct row {
        const char *line;
        int result;
        const char *warning;
    };
    const char *prefix = "Warning in zell_http_data_processor_oline::header_line_parse(), ";
    const row rows[] = {
        { "Content-Length: 12", 0, nullptr },
        { "Content-Length: +7", 0, nullptr },
        { "Content-Length: +", 1, "got bad content length, line: Content-Length: +" },
        { "Content-Length: -x", 1, "got bad content length, line: Content-Length: -x" },
        { "Content-Length: -1", 1, "got bad content length, line: Content-Length: -1" },
        { "Content-Length:", 1, "got bad content length, line: Content-Length:" },
        { "Content-Length: 99999999999", 1, "got bad content length, line: Content-Length: 99999999999" },
        { "Content-Type:", 2, "got bad content type line: Content-Type:" },
        { "Connection: close", 0, nullptr },
        { "Connection: upgrade", 0, "got questionable Connection: line: Connection: upgrade" },
        { "Connection:", 2, "got bad Connection: line: Connection:" },
        { "Expect: 100-CONTINUE", 0, nullptr },
        { "Expect: x 100-continue;q", 0, nullptr },
        { "Expect: 200-ok", 2, "got bad Expect: line: Expect: 200-ok" },
        { "Transfer-Encoding:", 2, "got bad transfer encoding line: Transfer-Encoding:" },
        { "Host:", 2, "got empty host line 'Host:'." },
        { "X-Anything: at all", 0, nullptr },
        { "Cookie: a=1", 0, nullptr },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_http_data_processor_oline processor;
        ASSERT_EQ(0, processor.header_line_parse("HTTP/1.1 200 OK"));
        EXPECT_EQ(r.result, processor.header_line_parse(r.line)) << r.line;
        if (r.warning != nullptr) {
            EXPECT_TRUE(log.contains(std::string(prefix) + r.warning)) << r.line << "\n" << log.text();
        } else {
            EXPECT_EQ("", log.text()) << r.line;
        }
    }
}

TEST(zell_http_data_processor_read, header_values_reach_their_fields)
{
    zell_http_data_processor_oline processor;
    ASSERT_EQ(0, processor.header_line_parse("HTTP/1.1 200 OK"));
    EXPECT_STREQ("OK", processor.reason);
    processor.header_line_parse("Content-Type: TEXT/HTML; charset=utf-8");
    EXPECT_EQ(ZELL_HTTP_CONTENT_TEXT_HTML, processor.content_type);
    EXPECT_STREQ("TEXT/HTML; charset=utf-8", processor.content_type_text);
    processor.header_line_parse("Transfer-Encoding: chunked, gzip;q=1");
    EXPECT_STREQ("chunked  gzip q=1", processor.transfer_encoding);
    EXPECT_EQ(1, processor.rx_chunked);
    EXPECT_EQ(1, processor.chunk_state);
    processor.header_line_parse("Connection: close");
    EXPECT_EQ(1, processor.close_after_receive);
    EXPECT_EQ(0, processor.request_close);
    processor.header_line_parse("Cookie: a=1; b=2");
    EXPECT_STREQ("2", processor.get_received_cookie("b"));

    const struct {
        const char *type;
        int code;
    } types[] = {
        { "text/plain", 1 }, { "application/x-www-form-urlencoded", 10 }, { "application/xml", 11 },
        { "application/rss+xml;x", 12 }, { "application/json", 13 }, { "application/octet-stream", 14 },
        { "text/htmlx", 99 }, { "image/png", 99 },
    };
    for (const auto &t : types) {
        processor.header_line_parse((std::string("Content-Type: ") + t.type).c_str());
        EXPECT_EQ(t.code, processor.content_type) << t.type;
    }
    processor.in_headers = 0; // as once a message is complete
    processor.header_line_parse("HTTP/1.1 200 OK");
    EXPECT_EQ(0, processor.content_type) << "a new first line resets the fields";
    EXPECT_EQ(-1, processor.content_length);
    EXPECT_EQ(0, processor.rx_chunked);
}

TEST(zell_http_data_processor_read, request_connection_close_sets_both_flags)
{
    zell_http_data_processor_oline processor;
    processor.header_line_parse("GET / HTTP/1.1");
    processor.header_line_parse("Connection: Close");
    EXPECT_EQ(1, processor.close_after_send);
    EXPECT_EQ(1, processor.request_close);
    EXPECT_EQ(0, processor.close_after_receive);
}

TEST(zell_http_data_processor_read, fields_are_cut_to_their_capacity)
{
    const std::string long_word(400, 'w');
    zell_http_data_processor_oline processor;
    std::string status_line = "HTTP/1.1" + long_word + " 200 " + long_word;
    ASSERT_EQ(0, processor.header_line_parse(status_line.c_str()));
    EXPECT_EQ(ZELL_HTTP_VERSION_CAPACITY - 1, (int)strlen(processor.version_text));
    EXPECT_EQ(ZELL_HTTP_REASON_CAPACITY - 1, (int)strlen(processor.reason));
    processor.header_line_parse(("Content-Type: " + long_word).c_str());
    EXPECT_EQ(ZELL_HTTP_CONTENT_TYPE_CAPACITY - 1, (int)strlen(processor.content_type_text));
    processor.header_line_parse(("Transfer-Encoding: " + long_word).c_str());
    EXPECT_EQ(ZELL_HTTP_TRANSFER_ENCODING_CAPACITY - 1, (int)strlen(processor.transfer_encoding));
    processor.header_line_parse(("Host: " + long_word).c_str());
    EXPECT_EQ(ZELL_HTTP_HOST_CAPACITY - 1, (int)strlen(processor.host));
    EXPECT_EQ(0, processor.header_line_parse(("Host: " + long_word + "more").c_str()))
        << "compared after the same cut";

    zell_http_data_processor_oline server;
    std::string request = long_word + " /" + long_word + "?" + long_word + " HTTP/1.1" + long_word;
    ASSERT_EQ(0, server.header_line_parse(request.c_str()));
    EXPECT_EQ(ZELL_HTTP_METHOD_CAPACITY - 1, (int)strlen(server.method));
    EXPECT_EQ(ZELL_HTTP_PATH_CAPACITY - 1, (int)strlen(server.path));
    EXPECT_EQ(ZELL_HTTP_QUERY_CAPACITY - 1, (int)strlen(server.query));
    EXPECT_EQ(ZELL_HTTP_VERSION_CAPACITY - 1, (int)strlen(server.version_text));

    zell_http_data_processor_oline client;
    zell_http_processor_recorder recorder(&client);
    client.start_http_GET("h", "/");
    std::string huge = "HTTP/1.1 200 " + std::string(7000, 'r') + "\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(1, client.process_incoming_data(huge.data(), (int)huge.size()));
    EXPECT_EQ(ZELL_FIXED_STRING_CAPACITY - 1, (int)strlen(client.first_line.text));
    EXPECT_EQ("M200C", recorder.finished());
}

TEST(zell_http_data_processor_read, failures_are_final)
{
    skiff_log_capture log(0);
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    recorder.fail_on_message_received = 1;
    processor.start_http_GET("h", "/");
    const std::string response = "HTTP/1.1 204 No Content\r\n\r\n";
    EXPECT_EQ(-1, processor.process_incoming_data(response.data(), (int)response.size()));
    EXPECT_EQ(1, processor.failed);
    EXPECT_EQ(-1, processor.process_incoming_data("x", 1));
    char buffer[8];
    EXPECT_EQ(-1, processor.get_outgoing_data(buffer, sizeof buffer));
    EXPECT_EQ(0, processor.start_http_GET("h", "/"));

    zell_http_data_processor_oline unwired;
    EXPECT_EQ(-1, unwired.process_incoming_data("x", 0));
    EXPECT_EQ(-1, unwired.process_incoming_data(nullptr, 1));
    unwired.start_http_GET("h", "/");
    EXPECT_EQ(-1, unwired.process_incoming_data(response.data(), (int)response.size()))
        << "a needed callback that is not set fails the message";
}

TEST(zell_http_data_processor_read, rejecting_swallows_input_until_the_answer_is_taken)
{
    skiff_log_capture log(0);
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    const std::string request = "BREW\r\n";
    EXPECT_EQ(0, processor.process_incoming_data(request.data(), (int)request.size()));
    EXPECT_EQ(1, processor.rejecting);
    EXPECT_EQ(1, processor.process_incoming_data("more", 4)) << "all of it swallowed";
    EXPECT_EQ(BAD_REQUEST, zell_http_drain_outgoing(&processor));
    EXPECT_EQ(1, processor.failed);
    EXPECT_EQ("X", recorder.finished());
}

TEST(zell_http_data_processor_read, finish_on_close_completes_only_a_body_that_runs_until_the_close)
{
    struct row {
        std::string input;
        std::string events;
        int32_t body_received;
    };
    const row rows[] = {
        { "HTTP/1.0 200 OK\r\n\r\nabc", "M200[abc]C", 3 },
        { "HTTP/1.0 200 OK\r\n\r\n", "M200", 0 },
        { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "M200[abc]", 0 },
        { "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab", "M200[ab]", 2 },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        processor.start_http_GET("h", "/");
        ASSERT_EQ(1, processor.process_incoming_data(r.input.data(), (int)r.input.size()));
        EXPECT_EQ(r.body_received, processor.body_received) << "only a plain body is counted";
        processor.finish_on_close();
        EXPECT_EQ(r.events, recorder.finished());
        EXPECT_EQ(0, processor.in_body);
        EXPECT_EQ(0, processor.in_headers);
        processor.finish_on_close();
        EXPECT_EQ(r.events, recorder.finished()) << "a second report completes nothing";
    }
}

TEST(zell_http_data_processor_read, reset_message_restores_construction_values)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    processor.start_http_GET("h", "/");
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Type: text/plain\r\n\r\nab";
    ASSERT_EQ(1, processor.process_incoming_data(partial.data(), (int)partial.size()));
    processor.reset_message();
    EXPECT_EQ(0, processor.in_body);
    EXPECT_EQ(0, processor.body_received);
    EXPECT_EQ(0, processor.in_headers);
    EXPECT_EQ(0, processor.line_count);
    EXPECT_EQ(0, processor.status);
    EXPECT_EQ(-1, processor.content_length);
    EXPECT_EQ(0, processor.content_type);
    EXPECT_EQ(20, processor.http_version);
    EXPECT_EQ(0, processor.first_line.length);
    const std::string next = "HTTP/1.1 204 No Content\r\n\r\n";
    EXPECT_EQ(1, processor.process_incoming_data(next.data(), (int)next.size()));
    EXPECT_EQ("M200[ab]M204C", recorder.finished());
}

TEST(zell_http_data_processor_read, null_arguments_are_reported)
{
    skiff_log_capture log(1);
    zell_http_data_processor_oline processor;
    EXPECT_EQ(1, processor.header_line_parse(nullptr));
    EXPECT_EQ(0, processor.accumulate_line(nullptr, 3));
    EXPECT_EQ(-1, processor.process_incoming_data(nullptr, 3));
    processor.write_common_headers(nullptr, 1, 0);
    processor.write_set_cookie_lines(nullptr);
    EXPECT_EQ(-1, processor.get_outgoing_data(nullptr, 3));
    for (const char *function : { "header_line_parse", "accumulate_line", "process_incoming_data",
                                  "write_common_headers", "write_set_cookie_lines", "get_outgoing_data" })
        EXPECT_TRUE(log.contains(std::string("Error in zell_http_data_processor_oline::") + function + "(), NULL"))
            << function;
}
