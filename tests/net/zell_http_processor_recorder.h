#ifndef ZELL_HTTP_PROCESSOR_RECORDER_H
#define ZELL_HTTP_PROCESSOR_RECORDER_H

#include <string>

#include "zell_http_data_processor.h"

// Wires every callback of a processor to a log of events, so a test can
// compare what happened with one string however the input was cut:
// "M200" (headers of a response with status 200), "Mmethod path?query@host"
// (headers of a request), "[bytes]" (body data, adjacent pieces merged),
// "C" (message complete), "X" (close requested).
class zell_http_processor_recorder {
public:
    std::string events;
    std::string body_source;
    size_t body_offset = 0;
    int body_end = -1;
    int fail_on_message_received = 0;

    explicit zell_http_processor_recorder(zell_http_data_processor_oline *processor)
    {
        processor->user_data = this;
        processor->callback_message_received = on_message_received;
        processor->callback_content_data_received = on_data;
        processor->callback_message_complete = on_complete;
        processor->callback_close_connection = on_close;
        processor->callback_content_body_get_tx_data = on_tx_data;
    }

    std::string finished() const { return in_data ? events + "]" : events; }

private:
    bool in_data = false;

    void event(const std::string &token)
    {
        if (in_data)
            events += "]";
        in_data = false;
        events += token;
    }

    static zell_http_processor_recorder *self(void *user_data)
    {
        return static_cast<zell_http_processor_recorder *>(user_data);
    }

    static int on_message_received(zell_http_data_processor_oline *p, void *user_data)
    {
        if (p->status > 0)
            self(user_data)->event("M" + std::to_string(p->status));
        else
            self(user_data)->event(std::string("M") + p->method + " " + p->path + "?" + p->query + "@" + p->host);
        return !self(user_data)->fail_on_message_received;
    }

    static int on_data(zell_http_data_processor_oline *, void *user_data, const char *data, int length)
    {
        zell_http_processor_recorder *r = self(user_data);
        if (!r->in_data)
            r->events += "[";
        r->in_data = true;
        r->events.append(data, length);
        return 1;
    }

    static int on_complete(zell_http_data_processor_oline *, void *user_data)
    {
        self(user_data)->event("C");
        return 1;
    }

    static void on_close(zell_http_data_processor_oline *, void *user_data) { self(user_data)->event("X"); }

    // Hands out body_source in pieces of at most `maximum`, then body_end.
    static int on_tx_data(zell_http_data_processor_oline *, void *user_data, char *buffer, int maximum)
    {
        zell_http_processor_recorder *r = self(user_data);
        size_t left = r->body_source.size() - r->body_offset;
        if (left == 0)
            return r->body_end;
        size_t piece = left < (size_t)maximum ? left : (size_t)maximum;
        r->body_source.copy(buffer, piece, r->body_offset);
        r->body_offset += piece;
        return (int)piece;
    }
};

// Everything the processor has queued for sending, drained.
inline std::string zell_http_drain_outgoing(zell_http_data_processor_oline *processor)
{
    std::string out;
    char buffer[1000];
    int got;
    while ((got = processor->get_outgoing_data(buffer, sizeof buffer)) > 0)
        out.append(buffer, got);
    return out;
}

#endif
