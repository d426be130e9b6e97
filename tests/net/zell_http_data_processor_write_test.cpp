#include "zell_http_data_processor.h"

#include <gtest/gtest.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_http_processor_recorder.h"

namespace {

std::string first_line_of(const std::string &message)
{
    return message.substr(0, message.find("\r\n"));
}

int count_of(const std::string &text, const std::string &needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        count++;
    return count;
}

} // namespace

TEST(zell_http_data_processor_write, launcher_get_is_byte_for_byte)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    processor.request_close = 1;
    ASSERT_EQ(1, processor.start_http_GET("localhost", "/downloads/skiff_v3/manifest_linux64_executables.txt.gz"));
    EXPECT_EQ("GET /downloads/skiff_v3/manifest_linux64_executables.txt.gz HTTP/1.1\r\n"
              "Host: localhost\r\n"
              "Content-Length: 0\r\n"
              "Accept-Encoding: identity\r\n"
              "Connection: close\r\n"
              "\r\n",
              zell_http_drain_outgoing(&processor));
    EXPECT_EQ(1, processor.client_mode);
    EXPECT_EQ(1, processor.close_after_receive);
    EXPECT_STREQ("GET", processor.sent_method);
    EXPECT_EQ("", recorder.finished()) << "the close waits for the response";

    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    EXPECT_EQ(1, processor.process_incoming_data(response.data(), (int)response.size()));
    EXPECT_EQ("M200[ok]CX", recorder.finished());
}

TEST(zell_http_data_processor_write, request_lines)
{
    struct row {
        const char *operation;
        const char *target;
        int force_http10;
        std::string line;
    };
    const row rows[] = {
        { "GET", "/a b/c%", 0, "GET /a%20b/c% HTTP/1.1" },
        { "GET", "", 0, "GET / HTTP/1.1" },
        { "GET", nullptr, 0, "GET / HTTP/1.1" },
        { "GET", "/\x01\x7f\xff\t~!", 0, "GET /%01%7f%ff%09~! HTTP/1.1" },
        { "HEAD", "/a b/c%", 0, "HEAD /a b/c% HTTP/1.1" },
        { "GET", "/x", 1, "GET /x HTTP/1.0" },
        { "POST", "/a b", 0, "POST /a b HTTP/1.1" },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        processor.force_http10 = r.force_http10;
        std::string op = r.operation;
        int result = op == "GET"    ? processor.start_http_GET("h", r.target)
                     : op == "HEAD" ? processor.start_http_HEAD("h", r.target)
                                    : processor.start_http_POST("h", r.target, 1, 0);
        EXPECT_EQ(1, result);
        std::string message = zell_http_drain_outgoing(&processor);
        EXPECT_EQ(r.line, first_line_of(message));
        EXPECT_EQ(r.force_http10 == 1, message.find("Connection: close\r\n") != std::string::npos) << message;
        EXPECT_STREQ(r.operation, processor.sent_method);
    }
}

TEST(zell_http_data_processor_write, missing_host_is_written_as_null)
{
    zell_http_data_processor_oline processor;
    processor.start_http_HEAD(nullptr, "/");
    EXPECT_NE(std::string::npos, zell_http_drain_outgoing(&processor).find("\r\nHost: (null)\r\n"));
}

TEST(zell_http_data_processor_write, post_with_body)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    recorder.body_source = "a=1&b=2";
    ASSERT_EQ(1, processor.start_http_POST("h", "/form", ZELL_HTTP_CONTENT_FORM_URLENCODED, 7));
    EXPECT_EQ("POST /form HTTP/1.1\r\n"
              "Host: h\r\n"
              "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
              "Content-Length: 7\r\n"
              "Accept-Encoding: identity\r\n"
              "\r\n"
              "a=1&b=2",
              zell_http_drain_outgoing(&processor));
    EXPECT_EQ(0, processor.tx_body_remaining);
}

TEST(zell_http_data_processor_write, second_message_while_a_body_is_outstanding_is_refused)
{
    skiff_log_capture log(1);
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    recorder.body_source = "";
    recorder.body_end = 0; // nothing yet
    ASSERT_EQ(1, processor.start_http_POST("h", "/", ZELL_HTTP_CONTENT_JSON, 100));
    std::string head = zell_http_drain_outgoing(&processor);
    EXPECT_EQ(0, processor.start_http_POST("h", "/", ZELL_HTTP_CONTENT_JSON, 100));
    EXPECT_TRUE(log.contains(
        "Error in zell_http_data_processor_oline, attempt to 'start_http_POST' without completing previous message."));
    EXPECT_EQ(0, processor.send_response_501());
    EXPECT_TRUE(log.contains("attempt to 'send_response_501'"));
    EXPECT_EQ("", zell_http_drain_outgoing(&processor)) << "nothing was queued";

    recorder.body_source = std::string(100, 'b');
    EXPECT_EQ(std::string(100, 'b'), zell_http_drain_outgoing(&processor));
    EXPECT_EQ(0, processor.tx_body_remaining);
}

TEST(zell_http_data_processor_write, body_source_failures)
{
    struct row {
        std::string source;
        int end;
        int32_t length;
        int result;
    };
    const row rows[] = {
        { "abc", -1, 5, 0 },  // ends before its announced length
        { "abc", -2, 5, 0 },  // reports an error
        { "abc", -1, -1, 1 }, // unknown length: the end is just the end
        { "abcde", -1, 5, 1 },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        recorder.body_source = r.source;
        recorder.body_end = r.end;
        EXPECT_EQ(r.result, processor.send_response(200, 1, r.length, "OK")) << r.source << " " << r.end;
    }
    skiff_log_capture log(1);
    zell_http_data_processor_oline unwired;
    EXPECT_EQ(0, unwired.send_response(200, 1, 5, "OK"));
    EXPECT_TRUE(log.contains("Error in zell_http_data_processor_oline::fill_content_body(), tx callback function was NULL."));
    char buffer[10];
    EXPECT_EQ(-1, unwired.get_outgoing_data(buffer, sizeof buffer));
}

TEST(zell_http_data_processor_write, responses)
{
    struct row {
        const char *name;
        int use_chunked;
        int32_t length;
        std::string body;
        std::string expected;
    };
    const row rows[] = {
        { "plain", 0, 5, "hello",
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 5\r\n\r\nhello" },
        { "chunked", 1, 10, "0123456789",
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n"
          "a\r\n0123456789\r\n0\r\n\r\n" },
        { "unknown length", 0, -1, "xyz",
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\nxyz" },
        { "chunked unknown length", 1, -1, "xyz",
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
          "Connection: close\r\n\r\n3\r\nxyz\r\n0\r\n\r\n" },
        { "empty", 1, 0, "",
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n\r\n" },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        const std::string request = "GET / HTTP/1.1\r\n\r\n";
        ASSERT_EQ(1, processor.process_incoming_data(request.data(), (int)request.size()));
        processor.use_chunked = r.use_chunked;
        recorder.body_source = r.body;
        EXPECT_EQ(1, processor.send_response(200, ZELL_HTTP_CONTENT_TEXT_HTML, r.length, "OK")) << r.name;
        EXPECT_EQ(r.expected, zell_http_drain_outgoing(&processor)) << r.name;
    }
}

TEST(zell_http_data_processor_write, chunks_follow_the_peer_version_and_body_pieces)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    processor.use_chunked = 1;
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(1, processor.process_incoming_data(request.data(), (int)request.size()));
    recorder.body_source = "abc";
    ASSERT_EQ(1, processor.send_response(200, 3, 3, "OK"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: binary/unknown; charset=utf-8\r\nContent-Length: 3\r\n"
              "Connection: close\r\n\r\nabc",
              zell_http_drain_outgoing(&processor));

    zell_http_data_processor_oline big;
    zell_http_processor_recorder big_recorder(&big);
    big.use_chunked = 1;
    big.http_version = 11;
    big_recorder.body_source = std::string(20000, 'z');
    ASSERT_EQ(1, big.send_response(200, 14, 20000, "OK"));
    std::string message = zell_http_drain_outgoing(&big);
    EXPECT_EQ(2, count_of(message, "\r\n2000\r\n"));
    EXPECT_EQ(1, count_of(message, "\r\ne20\r\n"));
    EXPECT_EQ(1, count_of(message, "\r\n0\r\n\r\n"));
}

TEST(zell_http_data_processor_write, head_answer_announces_the_length_without_a_body)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    const std::string request = "HEAD /f HTTP/1.1\r\n\r\n";
    ASSERT_EQ(1, processor.process_incoming_data(request.data(), (int)request.size()));
    recorder.body_source = "never";
    ASSERT_EQ(1, processor.send_response(200, 1, 5, "OK"));
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n",
              zell_http_drain_outgoing(&processor));
}

TEST(zell_http_data_processor_write, fixed_responses)
{
    struct row {
        const char *name;
        int (*send)(zell_http_data_processor_oline *);
        std::string expected;
    };
    const row rows[] = {
        { "100", [](zell_http_data_processor_oline *p) { return p->send_response_100(); },
          "HTTP/1.1 100 continue\r\nContent-Length: 0\r\n\r\n" },
        { "301", [](zell_http_data_processor_oline *p) { return p->send_response_301("http://h/x"); },
          "HTTP/1.1 301 Moved Permanently\r\nLocation: http://h/x\r\nContent-Length: 0\r\n\r\n" },
        { "301 without URL", [](zell_http_data_processor_oline *p) { return p->send_response_301(nullptr); },
          "HTTP/1.1 301 Moved Permanently\r\nLocation: (null)\r\nContent-Length: 0\r\n\r\n" },
        { "400", [](zell_http_data_processor_oline *p) { return p->send_response_400(""); },
          "HTTP/1.1 400 Bad request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
        { "400 with reason", [](zell_http_data_processor_oline *p) { return p->send_response_400("No"); },
          "HTTP/1.1 400 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
        { "413", [](zell_http_data_processor_oline *p) { return p->send_response_413(nullptr); },
          "HTTP/1.1 413 Content Body Too Large\r\nContent-Length: 0\r\n\r\n" },
        { "415", [](zell_http_data_processor_oline *p) { return p->send_response_415(nullptr); },
          "HTTP/1.1 415 Content Body in Unsupported Format\r\nContent-Length: 0\r\n\r\n" },
        { "415 with reason", [](zell_http_data_processor_oline *p) { return p->send_response_415("Odd"); },
          "HTTP/1.1 415 Odd\r\nContent-Length: 0\r\n\r\n" },
        { "501", [](zell_http_data_processor_oline *p) { return p->send_response_501(); },
          "HTTP/1.1 501 Unimplemented\r\nContent-Length: 0\r\n\r\n" },
    };
    for (const row &r : rows) {
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        processor.add_cookie_to_send("k", "v", "d", 1, 0);
        EXPECT_EQ(1, r.send(&processor)) << r.name;
        EXPECT_EQ(r.expected, zell_http_drain_outgoing(&processor)) << r.name;
    }
}

TEST(zell_http_data_processor_write, connection_close_after_answer_to_a_closing_request)
{
    zell_http_data_processor_oline processor;
    zell_http_processor_recorder recorder(&processor);
    const std::string request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(1, processor.process_incoming_data(request.data(), (int)request.size()));
    recorder.body_source = "ok";
    ASSERT_EQ(1, processor.send_response(200, 1, 2, "OK"));
    std::string message = zell_http_drain_outgoing(&processor);
    EXPECT_NE(std::string::npos, message.find("Connection: close\r\n\r\nok"));
    EXPECT_EQ("MGET ?@CX", recorder.finished()) << "closed once the queue is drained";
}

TEST(zell_http_data_processor_write, basic_authentication)
{
    struct row {
        const char *user;
        const char *password;
        int result;
        std::string line;
    };
    const std::string long_text(64, 'u');
    const row rows[] = {
        { "Aladdin", "open sesame", 1, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" },
        { "", "", 1, "" },
        { nullptr, nullptr, 1, "" },
        { "", "pw", 1, "Authorization: Basic OnB3\r\n" },
        { "ab", "", 1, "Authorization: Basic YWI6\r\n" },
        { long_text.c_str(), "p", 0,
          "Authorization: Basic dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1OnA=\r\n" },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_http_data_processor_oline processor;
        processor.set_basic_authenticaion_credentials("old", "old");
        EXPECT_EQ(r.result, processor.set_basic_authenticaion_credentials(r.user, r.password));
        processor.start_http_GET("h", "/");
        std::string message = zell_http_drain_outgoing(&processor);
        if (r.line.empty()) {
            EXPECT_EQ(std::string::npos, message.find("Authorization")) << message;
        } else {
            EXPECT_EQ(1, count_of(message, r.line)) << message;
        }
        EXPECT_EQ(r.result == 0, log.contains("Error in zell_http_data_processor_oline::set_basic_authenticaion_credentials() "
                                              "- incoming string '" + long_text + "' too long."));
    }
}

TEST(zell_http_data_processor_write, expect_continue_and_version_string)
{
    zell_http_data_processor_oline processor;
    EXPECT_STREQ("HTTP/1.1", processor.version_string());
    processor.send_expect_continue = 1;
    processor.start_http_HEAD("h", "/");
    EXPECT_EQ(1, count_of(zell_http_drain_outgoing(&processor), "\r\nExpect: 100-continue\r\n"));
    processor.force_http10 = 1;
    EXPECT_STREQ("HTTP/1.0", processor.version_string());
}

TEST(zell_http_data_processor_write, over_long_head_is_cut_not_overrun)
{
    zell_http_data_processor_oline processor;
    const std::string target = "/" + std::string(3000, ' ');
    ASSERT_EQ(1, processor.start_http_GET("h", target.c_str()));
    std::string message = zell_http_drain_outgoing(&processor);
    EXPECT_EQ((size_t)ZELL_FIXED_STRING_CAPACITY - 1, message.size());
    EXPECT_EQ("GET /%20%20", message.substr(0, 11));
}

TEST(zell_http_data_processor_write, content_type_names)
{
    const struct {
        int code;
        const char *name;
    } rows[] = {
        { 0, "binary/unknown" },
        { 1, "text/plain" },
        { 2, "text/html" },
        { 3, "binary/unknown" },
        { 9, "binary/unknown" },
        { 10, "application/x-www-form-urlencoded" },
        { 11, "application/xml" },
        { 12, "application/rss+xml" },
        { 13, "application/json" },
        { 14, "application/octet-stream" },
        { 15, "binary/unknown" },
        { 99, "binary/unknown" },
        { -1, "binary/unknown" },
    };
    for (const auto &r : rows)
        EXPECT_STREQ(r.name, zell_http_data_processor_oline::content_type_name(r.code)) << r.code;
}

// A message only partly queued cannot be taken back: the operation must
// report failure and the processor must stop, not send half a message.
TEST(zell_http_data_processor_write, message_that_does_not_fit_the_queue_fails)
{
    struct row {
        const char *name;
        int use_chunked;
        int (*send)(zell_http_data_processor_oline *);
    };
    const row rows[] = {
        { "head", 0,
          [](zell_http_data_processor_oline *p) { return p->start_http_GET("h", std::string(3000, ' ').c_str()); } },
        { "fixed response", 0,
          [](zell_http_data_processor_oline *p) { return p->send_response_301(std::string(5000, 'u').c_str()); } },
        { "body", 0, [](zell_http_data_processor_oline *p) { return p->send_response(200, 1, 5000, "OK"); } },
        { "chunked body", 1, [](zell_http_data_processor_oline *p) { return p->send_response(200, 1, 5000, "OK"); } },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_http_data_processor_oline processor;
        zell_http_processor_recorder recorder(&processor);
        processor.http_version = 11;
        processor.use_chunked = r.use_chunked;
        processor.tx_queue.max_buffers = 1;
        recorder.body_source = std::string(5000, 'b');
        EXPECT_EQ(0, r.send(&processor)) << r.name;
        EXPECT_EQ(1, processor.failed) << r.name;
        char buffer[16];
        EXPECT_EQ(-1, processor.get_outgoing_data(buffer, sizeof buffer)) << r.name;
        EXPECT_TRUE(log.contains(
            "Error in zell_http_data_processor_oline::queue_bytes(), send queue refused the message."))
            << r.name;
    }
}
