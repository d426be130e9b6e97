#include "zell_http_data_processor.h"

#include <gtest/gtest.h>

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
    { "chunk size not a number", CLIENT_GET, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello", -1,
      "M200", GET_REQUEST },
    { "data after chunk", CLIENT_GET,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhiX\r\n0\r\n\r\n", -1, "M200[hi]", GET_REQUEST },
    { "bare line feeds", CLIENT_GET, "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 1, "M200[hi]C", GET_REQUEST },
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
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nz", 1, "M200C", GET_REQUEST },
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
