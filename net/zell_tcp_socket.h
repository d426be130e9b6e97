#ifndef ZELL_TCP_SOCKET_H
#define ZELL_TCP_SOCKET_H

#include <openssl/ssl.h>
#include <stdint.h>

#include "zell_network_socket.h"
#include "zell_socket_address.h"

// Connection states; exactly one bit is set.
enum {
    tcp_unconnected = 1,
    tcp_connecting = 2,
    tcp_ssl_connecting = 4,
    tcp_connected = 8
};

// The client end of one TCP connection to an IPv4 server, optionally over
// TLS. Always non-blocking underneath; the blocking variants wait with
// select() up to a time-out in milliseconds (negative: without limit).
//
// Connects return 1 when connected, 0 while in progress, negative on
// failure. Reads and writes return the bytes moved, 0 when nothing could be
// moved yet, -1 when the connection is over (then the socket is closed and
// read_error or write_error says why; 0 is an orderly end).
class zell_tcp_socket {
public:
    SSL *ssl;
    int32_t use_ssl;
    zell_network_socket socket;
    zell_socket_address peer_address;
    int32_t state;
    int32_t read_error;
    int32_t write_error;

    zell_tcp_socket();
    ~zell_tcp_socket();
    zell_tcp_socket(const zell_tcp_socket &) = delete;
    zell_tcp_socket &operator=(const zell_tcp_socket &) = delete;

    int enable_ssl();
    int disable_ssl();

    int32_t start_nonblocking_connect(const zell_socket_address *address, uint16_t port);
    int32_t poll_connect();
    int32_t get_state();
    int32_t blocking_connect(const zell_socket_address *address, uint16_t port, int32_t timeout_ms);
    int32_t ssl_try_connect(int blocking);
    int32_t ssl_retry_connect();

    int32_t nonblocking_read(void *buffer, int32_t size);
    int32_t nonblocking_write(const void *data, int32_t length);
    int32_t blocking_read(void *buffer, int32_t size, int32_t timeout_ms);
    int32_t blocking_write(const void *data, int32_t length, int32_t timeout_ms);

    void close();

    // Logs the oldest error of the TLS library's queue with the given code.
    static void log_ssl_error(int code);

private:
    int32_t fail_write(int32_t code);
    int32_t fail_read(int32_t code);
    int32_t fail_write_unless_transient(int32_t code);
    int32_t fail_read_unless_transient(int32_t code);
    int32_t finish_connect(int blocking);
    int32_t blocking_handshake();

    // Monotonic time in ms by which a blocking connect, TLS hand-shake
    // included, must be done; -1 without limit.
    int64_t connect_deadline_ms;
};

#endif
