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
        stay_silent       // keep the connection open, send nothing more, until the client leaves
    };

    explicit skiff_scripted_server(const std::string &reply, ending how = close_orderly);
    ~skiff_scripted_server();
    skiff_scripted_server(const skiff_scripted_server &) = delete;
    skiff_scripted_server &operator=(const skiff_scripted_server &) = delete;

    uint16_t port() const { return listen_port; }
    // Waits for the connection to end; the request as received.
    std::string request();

private:
    std::string reply;
    ending how;
    int listen_fd;
    uint16_t listen_port;
    std::atomic<bool> stopping;
    std::string received;
    std::thread worker;

    void serve();
    int accept_client();
    void read_request(int client);
    void write_reply(int client);
    void end_connection(int client);
};

// size bytes of a fixed pseudo-random pattern: a body whose every byte
// matters and that does not compress away.
std::string skiff_patterned_bytes(size_t size);

#endif
