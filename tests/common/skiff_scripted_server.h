#ifndef SKIFF_SCRIPTED_SERVER_H
#define SKIFF_SCRIPTED_SERVER_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>

// A one-connection server on 127.0.0.1, on a port the system picks, run on a
// thread of its own: it reads one request (up to its empty line), writes the
// scripted reply and then ends the connection the way it was told, so a test
// can play a well-behaved or a misbehaving HTTP server.
class skiff_scripted_server {
public:
    enum ending {
        close_orderly,    // shutdown and close: the client sees the end of the stream
        close_with_reset, // close with a zero linger: the client sees a reset
        stay_silent,      // keep the connection open, send nothing more, until the client leaves
        keep_sending      // follow the reply with patterned bytes until the client leaves (or endless_cap)
    };

    // Where a keep_sending server gives up and ends the stream in order.
    static constexpr size_t endless_cap = (size_t)256 * 1024 * 1024;

    explicit skiff_scripted_server(const std::string &reply, ending how = close_orderly);
    ~skiff_scripted_server();
    skiff_scripted_server(const skiff_scripted_server &) = delete;
    skiff_scripted_server &operator=(const skiff_scripted_server &) = delete;

    uint16_t port() const { return listen_port; }
    // Waits for the connection to end; the request as received.
    std::string request();
    // Waits for the connection to end; bytes sent after the reply.
    size_t endless_bytes_sent();

private:
    std::string reply;
    ending how;
    int listen_fd;
    uint16_t listen_port;
    std::atomic<bool> stopping;
    std::string received;
    size_t extra_sent;
    std::thread worker;

    void serve();
    int accept_client();
    void read_request(int client);
    int send_all(int client, const char *bytes, size_t size);
    void write_reply(int client);
    void keep_writing(int client);
    void end_connection(int client);
};

// size bytes of a fixed pseudo-random pattern: a body whose every byte
// matters and that does not compress away.
std::string skiff_patterned_bytes(size_t size);

#endif
