// Arbitrary bytes into the HTTP processor. The first byte picks the mode and
// the owner settings, the second the piece size; the rest is the connection's
// incoming data, fed piece by piece with the outgoing queue drained between.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "zell_http_data_processor.h"

namespace {

// Body of every answer. Its length, sizeof BODY - 1, leaves out the terminator and gives 9.
const char BODY[] = "fuzz body";
// volatile keeps the compiler from dropping the sum and the byte reads behind it.
volatile unsigned checksum;

// The user_data shared by the callbacks. body_offset tracks how much of BODY has been handed out,
// and answer decides whether a server reply is sent.
struct owner {
    size_t body_offset;
    int answer;
};

int on_message_received(zell_http_data_processor_oline *, void *)
{
    // Returning 1 lets the message go on. A 0 would make headers_complete fail the message.
    return 1;
}

int on_data(zell_http_data_processor_oline *, void *, const char *data, int length)
{
    // Touch every byte so the sanitizer sees any read past the piece.
    for (int i = 0; i < length; i++)
        checksum = checksum + (unsigned char)data[i];
    return 1;
}

int on_complete(zell_http_data_processor_oline *processor, void *user_data)
{
    owner *o = static_cast<owner *>(user_data);
    // Only a server replies, and only when bit 6 asked for it. body_offset restarts so each reply
    // sends all of BODY.
    if (!processor->client_mode && o->answer) {
        o->body_offset = 0;
        processor->send_response(200, processor->content_type, (int32_t)(sizeof BODY - 1), processor->reason);
    }
    return 1;
}

void on_close(zell_http_data_processor_oline *, void *)
{
}

int on_tx_data(zell_http_data_processor_oline *, void *user_data, char *buffer, int maximum)
{
    owner *o = static_cast<owner *>(user_data);
    // For example, with a maximum of 4, the calls hand out 4, 4 and 1 bytes, then -1 to end the
    // body.
    size_t left = sizeof BODY - 1 - o->body_offset;
    if (left == 0)
        return -1;
    size_t piece = left < (size_t)maximum ? left : (size_t)maximum;
    memcpy(buffer, BODY + o->body_offset, piece);
    o->body_offset += piece;
    return (int)piece;
}

void drain(zell_http_data_processor_oline *processor)
{
    char buffer[1500];
    // Pulls and discards queued output until no more is returned.
    while (processor->get_outgoing_data(buffer, sizeof buffer) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    owner o = { 0, 0 };
    zell_http_data_processor_oline processor;
    processor.user_data = &o;
    processor.callback_message_received = on_message_received;
    processor.callback_content_data_received = on_data;
    processor.callback_message_complete = on_complete;
    processor.callback_close_connection = on_close;
    processor.callback_content_body_get_tx_data = on_tx_data;
    // Bit 0 starts a client request, and bit 7 then picks HEAD over GET. Bits 1 to 6 set chunked
    // sending, forced HTTP/1.0, the close request, the expect-continue flag, the "app_" cookie
    // prefix and the server answer.
    uint8_t settings = data[0];
    processor.use_chunked = (settings >> 1) & 1;
    processor.force_http10 = (settings >> 2) & 1;
    processor.request_close = (settings >> 3) & 1;
    processor.send_expect_continue = (settings >> 4) & 1;
    processor.set_cookie_prefix((settings >> 5) & 1 ? "app_" : "");
    o.answer = (settings >> 6) & 1;
    if (settings & 1) {
        processor.add_cookie_to_send("k", "v", "d", 60, 1);
        if (settings & 0x80)
            processor.start_http_HEAD("h", "/");
        else
            processor.start_http_GET("h", "/a b");
    }
    // Pieces are 1 to 256 bytes long. For example, 10 bytes with a piece of 4 are fed as 4, 4 and
    // 2.
    size_t piece = (size_t)data[1] + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 2);
    size_t length = size - 2;
    for (size_t offset = 0; offset < length; offset += piece) {
        size_t count = length - offset < piece ? length - offset : piece;
        // Draining before each piece keeps replies from piling up in the outgoing queue.
        drain(&processor);
        // Stops only once the processor has marked itself failed. A -1 without failed, such as
        // from a bad chunk line, moves on to the next piece.
        if (processor.process_incoming_data(bytes + offset, (int)count) < 0 && processor.failed)
            break;
    }
    // Acts as if the peer closed the connection, which completes a body that had no length.
    processor.finish_on_close();
    drain(&processor);
    return 0;
}
