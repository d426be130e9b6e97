/*
 * Drives one TCP connection, optionally wrapped in TLS, through a bitmask state: unconnected,
 * connecting, TLS connecting, connected. start_nonblocking_connect opens the socket and starts the
 * connect; poll_connect, or get_state, moves it on once the socket is writable, and finish_connect
 * and ssl_try_connect build the TLS object so ssl_retry_connect can drive the handshake.
 * blocking_connect runs the same steps with waits bounded by one deadline. Reads and writes return
 * a byte count, 0 when nothing moved yet, or -1 with the code in read_error or write_error; most
 * failures go through fail_read or fail_write, which also close the socket.
 */
#include "zell_tcp_socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <string.h>
#include <time.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"
#include "zell_ssl_startup.h"

namespace {

int wants_io(int kind)
{
    // The library needs more socket traffic before the call can go on; callers turn this into 0,
    // nothing moved yet.
    return kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE;
}

// The peer ended the stream: with a close notice, or without one, which the
// library reports as a system-call error with no errno or as an unexpected
// end of file.
int is_orderly_end(int kind)
{
    if (kind == SSL_ERROR_ZERO_RETURN)
        return 1;
    if (kind == SSL_ERROR_SYSCALL)
        return zell_net_error_from_errno() == net_err_none;
    return kind == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

int64_t monotonic_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The monotonic clock, in milliseconds, does not jump when the wall clock is changed.
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// What is left of a deadline for one wait: -1 without a deadline, 0 once it
// has passed.
int32_t ms_until(int64_t deadline_ms)
{
    if (deadline_ms < 0)
        return -1;
    int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0)
        return 0;
    // Worked case: a deadline of 5000 at 4200 leaves 800; at 5100 it gives 0.
    return left > INT32_MAX ? INT32_MAX : (int32_t)left;
}

}  // namespace

zell_tcp_socket::zell_tcp_socket()
    : ssl(nullptr), use_ssl(0), state(tcp_unconnected), read_error(0), write_error(0), connect_deadline_ms(-1)
{
    // connect_deadline_ms starts at -1, no deadline.
    memset(&peer_address, 0, sizeof peer_address);
}

zell_tcp_socket::~zell_tcp_socket()
{
    // A socket still open here is closed with a log entry; SSL_free accepts null.
    if (socket.fd != -1) {
        zell_debug_message("Error in ~zell_tcp_socket(), socket not closed.", ZELL_MSG_RUNTIME);
        close();
    }
    SSL_free(ssl);
}

int zell_tcp_socket::enable_ssl()
{
    if (state != tcp_unconnected) {
        zell_debug_message("Error in zell_tcp_socket::enable_ssl(), socket not in unconnected state.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    // use_ssl is only read by ssl_try_connect, so switching is allowed only before a connect
    // starts.
    use_ssl = 1;
    return 1;
}

int zell_tcp_socket::disable_ssl()
{
    if (state != tcp_unconnected) {
        zell_debug_message("Error in zell_tcp_socket::disable_ssl(), socket not in unconnected state.",
                           ZELL_MSG_RUNTIME);
        return 0;
    }
    use_ssl = 0;
    // With ssl null, reads and writes take the plain-socket branch.
    SSL_free(ssl);
    ssl = nullptr;
    return 1;
}

void zell_tcp_socket::close()
{
    // The TLS object is kept until the next ssl_try_connect, disable_ssl or the destructor.
    state = tcp_unconnected;
    socket.close();
}

int32_t zell_tcp_socket::fail_write(int32_t code)
{
    write_error = code;
    close();
    return -1;
}

int32_t zell_tcp_socket::fail_read(int32_t code)
{
    read_error = code;
    close();
    return -1;
}

// A failed system call: a transient code means "nothing moved yet", any
// other ends the connection.
int32_t zell_tcp_socket::fail_write_unless_transient(int32_t code)
{
    if (zell_net_error_is_transient(code)) {
        write_error = code;
        return 0;
    }
    return fail_write(code);
}

// Also takes 0, the end of the stream, which is no transient code.
int32_t zell_tcp_socket::fail_read_unless_transient(int32_t code)
{
    if (zell_net_error_is_transient(code)) {
        read_error = code;
        return 0;
    }
    return fail_read(code);
}

int32_t zell_tcp_socket::start_nonblocking_connect(const zell_socket_address *address, uint16_t port)
{
    // state is a bitmask, so these tests are made with &.
    if (state & (tcp_connecting | tcp_ssl_connecting)) {
        write_error = net_err_in_progress;
        return -1;
    }
    if (state & tcp_connected) {
        write_error = net_err_is_connected;
        return -1;
    }
    // Only a blocking connect bounds the hand-shake of a direct blocking call.
    connect_deadline_ms = -1;
    if (address == nullptr) {
        zell_debug_message("Error in zell_tcp_socket::start_nonblocking_connect(), NULL address.", ZELL_MSG_USAGE);
        write_error = net_err_bad_argument;
        return -1;
    }
    if (socket.fd != -1) {
        zell_debug_message("Error in zell_tcp_socket::start_nonblocking_connect(), socket not closed.",
                           ZELL_MSG_RUNTIME);
        close();
    }
    if (!socket.open()) {
        zell_debug_message("Error in zell_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
                           ZELL_MSG_RESOURCE);
        write_error = net_err_no_descriptors;
        return -1;
    }
    state = tcp_connecting;
    // Family and port are forced here, so the caller's record only has to carry the address; port
    // 8080 is stored as htons(8080).
    peer_address = *address;
    peer_address.sin_family = AF_INET;
    peer_address.sin_port = htons(port);
    socket.set_nonblocking();
    int32_t result = socket.connect((const struct sockaddr *)&peer_address, sizeof peer_address);
    // An immediate connect goes straight on to the TLS step.
    if (result == 0 || result == net_err_is_connected) {
        write_error = 0;
        return ssl_try_connect(0);
    }
    write_error = result;
    // A transient code or an already running connect leaves the socket connecting and returns 0
    // for the caller to poll.
    if (zell_net_error_is_transient(result) || result == net_err_already)
        return 0;
    close();
    // Any other code closes the socket and is returned as it stands.
    return result;
}

// The socket turned writable: the connect is over, but it may have failed.
int32_t zell_tcp_socket::finish_connect(int blocking)
{
    // The connect's deferred result is read from the socket; a nonzero code ends the connection.
    int32_t error = socket.pending_error();
    if (error != 0)
        return fail_write(error);
    return ssl_try_connect(blocking);
}

int32_t zell_tcp_socket::poll_connect()
{
    if (state & tcp_connected) {
        write_error = net_err_is_connected;
        return -1;
    }
    if (state & tcp_ssl_connecting)
        return ssl_retry_connect();
    if (state & tcp_unconnected) {
        write_error = net_err_not_connected;
        return -1;
    }
    // A zero time-out makes this a poll that never waits.
    int32_t ready = socket.wait(zell_wait_writable | zell_wait_exception, 0);
    if (ready < 0)
        return fail_write_unless_transient(ready);
    // An exception on the socket ends the connect as a reset.
    if (ready & zell_wait_exception)
        return fail_write(net_err_connection_reset);
    if (ready & zell_wait_writable)
        return finish_connect(0);
    return 0;
}

int32_t zell_tcp_socket::get_state()
{
    // Moves a pending connect on as a side effect, so the state read next may already have
    // changed.
    if (state & (tcp_connecting | tcp_ssl_connecting))
        poll_connect();
    return state;
}

int32_t zell_tcp_socket::blocking_connect(const zell_socket_address *address, uint16_t port, int32_t timeout_ms)
{
    // Worked case: a 3000 ms time-out at 10000 gives a deadline of 13000, so time spent in the
    // start counts against it.
    int64_t deadline_ms = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
    int32_t started = start_nonblocking_connect(address, port);
    // Set after the start, because start_nonblocking_connect resets it to -1.
    connect_deadline_ms = deadline_ms;
    if (started == 1)
        return 1;
    if (started < 0)
        return -1;
    int32_t result;
    // The TCP connect may have finished at once and left the TLS handshake under way.
    if (state & tcp_ssl_connecting) {
        result = blocking_handshake();
    } else {
        int32_t ready = socket.wait(zell_wait_writable | zell_wait_exception, timeout_ms);
        if (ready < 0)
            return fail_write(net_err_unknown);
        if (ready == 0)
            return fail_write(net_err_timeout);
        // A ready socket that is not writable is treated as a reset.
        if ((ready & zell_wait_exception) || !(ready & zell_wait_writable))
            return fail_write(net_err_connection_reset);
        result = finish_connect(1);
    }
    if (result == 1)
        return 1;
    // Nothing is left pending after a blocking connect: the caller gets a
    // closed socket it can connect again.
    if (state != tcp_unconnected)
        return fail_write(result == 0 ? net_err_connection_reset : write_error);
    return -1;
}

int32_t zell_tcp_socket::ssl_try_connect(int blocking)
{
    if (!use_ssl) {
        state = tcp_connected;
        return 1;
    }
    // The TLS object is made only from the plain connecting state.
    if (state != tcp_connecting) {
        zell_debug_message("Error in zell_tcp_socket::ssl_try_connect(), socket not in connecting state.",
                           ZELL_MSG_RUNTIME);
        return fail_write(net_err_connection_reset);
    }
    // Drops any TLS object left from an earlier connection before making a new one.
    SSL_free(ssl);
    ssl = zell_ssl_context != nullptr ? SSL_new(zell_ssl_context) : nullptr;
    if (ssl == nullptr) {
        zell_debug_message("Unable to allocate SSL struct in zell_tcp_socket::ssl_try_connect(), did you run "
                           "zell_ssl_startup()?",
                           ZELL_MSG_RUNTIME);
        log_ssl_error(0);
        return 0;
    }
    if (SSL_set_cipher_list(ssl, zell_ssl_cipher_list) != 1) {
        zell_debug_message("Error in zell_tcp_socket::ssl_try_connect(), unable to set cipher list?",
                           ZELL_MSG_RUNTIME);
        return fail_write(net_err_connection_reset);
    }
    if (SSL_set_fd(ssl, socket.fd) != 1) {
        zell_debug_message("Error in zell_tcp_socket::ssl_try_connect(), set_fd failed?", ZELL_MSG_RUNTIME);
        return fail_write(net_err_connection_reset);
    }
    // A write retried after "wants write" may come from a moved buffer.
    SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    state = tcp_ssl_connecting;
    if (blocking)
        return blocking_handshake();
    return ssl_retry_connect();
}

// The hand-shake stays on the non-blocking socket and waits in select() for
// what the library asks for, so that a peer that never answers is bounded by
// the connect's time-out.
int32_t zell_tcp_socket::blocking_handshake()
{
    for (;;) {
        int32_t result = ssl_retry_connect();
        if (result != 0)
            return result;
        // ms_until gives -1 without a deadline, which is passed to wait as the time-out.
        int32_t left = ms_until(connect_deadline_ms);
        if (left == 0)
            return fail_write(net_err_timeout);
        // The library says whether the handshake is stuck on sending or on receiving, and the wait
        // follows it.
        int wanted = SSL_want_write(ssl) ? zell_wait_writable : zell_wait_readable;
        int32_t ready = socket.wait(wanted | zell_wait_exception, left);
        if (ready == 0)
            return fail_write(net_err_timeout);
        // A transient wait failure goes round the loop again.
        if (ready < 0 && !zell_net_error_is_transient(ready))
            return fail_write(net_err_unknown);
        if (ready > 0 && (ready & zell_wait_exception))
            return fail_write(net_err_connection_reset);
    }
}

int32_t zell_tcp_socket::ssl_retry_connect()
{
    if (ssl == nullptr) {
        zell_debug_message("Error in zell_tcp_socket::ssl_retry_connect(), NULL ssl context?", ZELL_MSG_RUNTIME);
        write_error = net_err_connection_reset;
        return -1;
    }
    // Clearing the error queue makes SSL_get_error judge only this call.
    ERR_clear_error();
    int result = SSL_connect(ssl);
    if (result > 0) {
        state = tcp_connected;
        return 1;
    }
    // A result of 0 means the handshake was shut down by the protocol rather than by a socket
    // error.
    if (result == 0) {
        zell_debug_message(
            "Warning in zell_tcp_socket::ssl_retry_connect(), SSL connect failed due to protocol issue.",
            ZELL_MSG_CONNECTION);
    } else {
        int kind = SSL_get_error(ssl, result);
        if (wants_io(kind))
            return 0;
        if (kind == SSL_ERROR_ZERO_RETURN) {
            zell_debug_message("Controlled ssl close in zell_tcp_socket::ssl_retry_connect(), bailing.",
                               ZELL_MSG_CONNECTION);
        } else {
            zell_debug_message("SSL connect failed in zell_tcp_socket::ssl_retry_connect().", ZELL_MSG_CONNECTION);
            log_ssl_error(kind);
        }
    }
    // The handshake is over for good; the owner closes the socket.
    write_error = net_err_connection_reset;
    return -1;
}

int32_t zell_tcp_socket::nonblocking_read(void *buffer, int32_t size)
{
    if (state != tcp_connected) {
        read_error = net_err_not_connected;
        return -1;
    }
    // A null buffer or size below 1 returns 0 without touching the state.
    if (buffer == nullptr || size < 1)
        return 0;
    if (ssl == nullptr) {
        int32_t count = socket.read(buffer, size);
        if (count > 0)
            return count;
        // A count of 0, end of stream, closes with read_error 0, so the caller gets -1 with
        // read_error 0.
        return fail_read_unless_transient(count);
    }
    ERR_clear_error();
    int count = SSL_read(ssl, buffer, size);
    if (count > 0)
        return count;
    int kind = SSL_get_error(ssl, count);
    if (wants_io(kind))
        return 0;
    // An orderly end also closes with read_error 0, telling it apart from a reset.
    if (is_orderly_end(kind))
        return fail_read(0);
    zell_debug_message("Unexpected ssl close in zell_tcp_socket::nonblocking_read().", ZELL_MSG_VERBOSE);
    log_ssl_error(kind);
    return fail_read(net_err_connection_reset);
}

int32_t zell_tcp_socket::nonblocking_write(const void *data, int32_t length)
{
    if (state != tcp_connected) {
        write_error = net_err_not_connected;
        return -1;
    }
    if (data == nullptr || length < 1)
        return 0;
    if (ssl == nullptr) {
        int32_t count = socket.write(data, length);
        // A plain write of 0 bytes is passed back as nothing moved yet.
        if (count >= 0)
            return count;
        return fail_write_unless_transient(count);
    }
    ERR_clear_error();
    int count = SSL_write(ssl, data, length);
    if (count > 0)
        return count;
    int kind = SSL_get_error(ssl, count);
    if (wants_io(kind))
        return 0;
    // A close notice from the peer closes with write_error 0.
    if (kind == SSL_ERROR_ZERO_RETURN) {
        zell_debug_message("Clean SSL shutdown in zell_tcp_socket::nonblocking_write().", ZELL_MSG_VERBOSE);
        return fail_write(0);
    }
    zell_debug_message("Unexpected ssl close in zell_tcp_socket::nonblocking_write().", ZELL_MSG_VERBOSE);
    return fail_write(net_err_connection_reset);
}

int32_t zell_tcp_socket::blocking_read(void *buffer, int32_t size, int32_t timeout_ms)
{
    if (state != tcp_connected) {
        read_error = net_err_not_connected;
        return -1;
    }
    if (buffer == nullptr || size <= 0)
        return 0;
    // The TLS layer may already hold decrypted bytes that select() cannot see.
    if (ssl != nullptr) {
        int32_t count = nonblocking_read(buffer, size);
        // Bytes or -1 come back at once; only 0 goes on to wait on the socket.
        if (count != 0)
            return count;
    }
    int32_t ready = socket.wait(zell_wait_readable | zell_wait_exception, timeout_ms);
    // A time-out returns 0 and leaves the connection open.
    if (ready == 0)
        return 0;
    if (ready < 0) {
        if (zell_net_error_is_transient(ready))
            return 0;
        return fail_read(ready);
    }
    if (ready & zell_wait_exception)
        return fail_read(net_err_connection_reset);
    if (ready & zell_wait_readable)
        return nonblocking_read(buffer, size);
    return 0;
}

int32_t zell_tcp_socket::blocking_write(const void *data, int32_t length, int32_t timeout_ms)
{
    if (state != tcp_connected) {
        write_error = net_err_not_connected;
        return -1;
    }
    if (data == nullptr || length <= 0)
        return 0;
    int32_t ready = socket.wait(zell_wait_writable | zell_wait_exception, timeout_ms);
    if (ready == 0)
        return 0;
    // Unlike blocking_read, any wait failure here closes the socket, transient or not.
    if (ready < 0)
        return fail_write(net_err_unknown);
    if (ready & zell_wait_exception)
        return fail_write(net_err_connection_reset);
    if (ready & zell_wait_writable)
        return nonblocking_write(data, length);
    return 0;
}

void zell_tcp_socket::log_ssl_error(int code)
{
    char text[256];
    // Takes the oldest error off the library's queue, or none when the queue is empty.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    zell_fixed_string message;
    message.printf("%s - err code %d.", text, code);
    zell_debug_message(message.text, ZELL_MSG_VERBOSE);
}
