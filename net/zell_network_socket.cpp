/*
 * Wraps the POSIX socket calls for one IPv4 stream descriptor and for select(). Calls that can
 * fail with an errno return a negative zell_net_error code and pass counts or 0 through otherwise.
 * open, bind, listen and the option setters return 1 or 0 instead. wait uses select on the single
 * descriptor and reports which zell_wait_* events are ready.
 */
#include "zell_network_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

int32_t zell_network_select(int count, fd_set *read_set, fd_set *write_set, fd_set *exception_set,
                            struct timeval *timeout)
{
    // 0 means the time-out passed with nothing ready; a negative result is mapped from errno.
    int ready = ::select(count, read_set, write_set, exception_set, timeout);
    if (ready < 0)
        return zell_net_error_from_errno();
    return ready;
}

int zell_network_socket::open()
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // socket() gives -1 on failure, so fd keeps reading "none open".
    return fd >= 0 ? 1 : 0;
}

int32_t zell_network_socket::connect(const struct sockaddr *address, socklen_t length)
{
    // On a non-blocking socket EINPROGRESS becomes net_err_in_progress; the caller then waits for
    // writable and reads the outcome with pending_error.
    if (::connect(fd, address, length) < 0)
        return zell_net_error_from_errno();
    return 0;
}

int32_t zell_network_socket::read(void *buffer, int32_t size)
{
    // 0 means the peer closed its side; a negative result is an error code.
    ssize_t count = ::read(fd, buffer, (size_t)size);
    if (count < 0)
        return zell_net_error_from_errno();
    return (int32_t)count;
}

int32_t zell_network_socket::write(const void *data, int32_t length)
{
    // May write fewer than length bytes, so the caller must send the rest.
    ssize_t count = ::write(fd, data, (size_t)length);
    if (count < 0)
        return zell_net_error_from_errno();
    return (int32_t)count;
}

void zell_network_socket::close()
{
    // Closing twice does nothing, since fd is reset to -1 after the first close.
    if (fd == -1)
        return;
    ::close(fd);
    // Reset so a later close cannot close a descriptor number the system has since reused.
    fd = -1;
}

void zell_network_socket::shutdown()
{
    // Ends both directions but keeps the descriptor; close still releases it.
    if (fd != -1)
        ::shutdown(fd, SHUT_RDWR);
}

int zell_network_socket::set_nonblocking()
{
    // Read and rewritten, so the other file status flags stay as they were.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        zell_debug_message("Error in zell_network_socket::set_nonblocking(), setting nonblocking mode failed.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    return 1;
}

int zell_network_socket::set_blocking()
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        zell_debug_message("Error in zell_network_socket::set_blocking(), setting blocking mode failed.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    return 1;
}

int zell_network_socket::set_reuse_address()
{
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 1 : 0;
}

int zell_network_socket::bind(const struct sockaddr *address, socklen_t length)
{
    return ::bind(fd, address, length) == 0 ? 1 : 0;
}

int zell_network_socket::listen()
{
    // At most 3 connections wait in the backlog for accept.
    return ::listen(fd, 3) == 0 ? 1 : 0;
}

int32_t zell_network_socket::accept(zell_network_socket *target, struct sockaddr *address, socklen_t *length)
{
    if (target == nullptr) {
        zell_debug_message("Error in zell_network_socket::accept(), NULL target socket.", ZELL_MSG_USAGE);
        return net_err_bad_argument;
    }
    int accepted = ::accept(fd, address, length);
    if (accepted < 0)
        return zell_net_error_from_errno();
    // target now owns the accepted descriptor; the result is 1, not the descriptor.
    target->fd = accepted;
    return 1;
}

int32_t zell_network_socket::pending_error()
{
    int error_number = 0;
    socklen_t size = sizeof error_number;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &size) < 0)
        return zell_net_error_from_errno();
    if (error_number == 0)
        return 0;
    // SO_ERROR holds an errno value, so it is put in errno to go through the same mapping; the
    // thread's errno is overwritten.
    errno = error_number;
    return zell_net_error_from_errno();
}

int32_t zell_network_socket::wait(int events, int32_t timeout_ms)
{
    // FD_SET on a descriptor at or above FD_SETSIZE writes past the set.
    if (fd < 0 || fd >= FD_SETSIZE) {
        zell_fixed_string report;
        report.printf("Error in zell_network_socket::wait(), descriptor %d cannot be waited on with select().",
                      (int)fd);
        zell_debug_message(report.text, ZELL_MSG_RUNTIME);
        return net_err_bad_argument;
    }
    fd_set read_set;
    fd_set write_set;
    fd_set exception_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&exception_set);
    if (events & zell_wait_readable)
        FD_SET(fd, &read_set);
    if (events & zell_wait_writable)
        FD_SET(fd, &write_set);
    if (events & zell_wait_exception)
        FD_SET(fd, &exception_set);
    struct timeval limit;
    // For example 2500 ms becomes 2 s and 500000 microseconds.
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    int32_t ready = zell_network_select(fd + 1, &read_set, &write_set, &exception_set,
                                        timeout_ms < 0 ? nullptr : &limit);
    // 0 is a time-out, negative an error code.
    if (ready <= 0)
        return ready;
    // Only this descriptor was in the sets, so a set bit belongs to it.
    int found = 0;
    if (FD_ISSET(fd, &read_set))
        found |= zell_wait_readable;
    if (FD_ISSET(fd, &write_set))
        found |= zell_wait_writable;
    if (FD_ISSET(fd, &exception_set))
        found |= zell_wait_exception;
    return found;
}
