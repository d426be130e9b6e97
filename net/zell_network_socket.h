#ifndef ZELL_NETWORK_SOCKET_H
#define ZELL_NETWORK_SOCKET_H

#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "zell_net_error.h"

// Bits of what zell_network_socket::wait is asked for and what it reports.
enum {
    zell_wait_readable = 1,
    zell_wait_writable = 2,
    zell_wait_exception = 4
};

// select() with its failures as network error codes; otherwise the count of
// ready descriptors.
int32_t zell_network_select(int count, fd_set *read_set, fd_set *write_set, fd_set *exception_set,
                            struct timeval *timeout);

// One IPv4 stream socket descriptor, -1 while none is open. Owns the
// descriptor: close releases it.
class zell_network_socket {
public:
    int32_t fd;

    zell_network_socket() : fd(-1) {}

    int open();
    int32_t connect(const struct sockaddr *address, socklen_t length);
    int32_t read(void *buffer, int32_t size);
    int32_t write(const void *data, int32_t length);
    void close();
    void shutdown();
    int set_nonblocking();
    int set_blocking();
    int set_reuse_address();
    int bind(const struct sockaddr *address, socklen_t length);
    int listen();
    int32_t accept(zell_network_socket *target, struct sockaddr *address, socklen_t *length);

    // The outcome of a finished non-blocking connect: 0, or the code of the
    // error the system recorded on the socket.
    int32_t pending_error();

    // Waits up to timeout_ms (negative: without limit) for the zell_wait_*
    // events asked for. Returns the bits that are ready, 0 on time-out, or a
    // negative code; a descriptor that select() cannot hold is refused.
    int32_t wait(int events, int32_t timeout_ms);
};

#endif
