/*
 * Plays the server side of one TCP connection on a worker thread: it accepts on a loopback port,
 * reads up to the end of the request headers, sends the scripted reply and then ends the
 * connection as chosen. Every wait goes through wait_for, which gives up once stopping is set, so
 * the destructor can always end the thread. Only the thread writes received and extra_sent, and
 * request() and endless_bytes_sent() join it before reading them.
 */
#include "skiff_scripted_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { SCRIPTED_POLL_MS = 50, SCRIPTED_PATIENCE_MS = 20000 };

// Port 0, left by memset, lets the system choose a port, and getsockname reads the chosen one
// back. On any failure the socket is closed, -1 is returned and *port keeps its old value.
static int listen_on_loopback(uint16_t *port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, (sockaddr *)&address, sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, (sockaddr *)&address, &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

skiff_scripted_server::skiff_scripted_server(const std::string &reply_bytes, ending ending_how)
    : reply(reply_bytes), how(ending_how), listen_fd(-1), listen_port(0), stopping(false), extra_sent(0)
{
    // On failure listen_fd stays -1, port() gives 0 and the thread ends at once in accept_client.
    listen_fd = listen_on_loopback(&listen_port);
    worker = std::thread(&skiff_scripted_server::serve, this);
}

skiff_scripted_server::~skiff_scripted_server()
{
    // Set before the join so that a pending wait ends within one 50 ms step instead of running out
    // its patience.
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (listen_fd >= 0)
        close(listen_fd);
}

std::string skiff_scripted_server::request()
{
    if (worker.joinable())
        worker.join();
    return received;
}

size_t skiff_scripted_server::endless_bytes_sent()
{
    if (worker.joinable())
        worker.join();
    return extra_sent;
}

// Waits in short steps so that the destructor can always end the thread.
static int wait_for(int fd, short events, int patience_ms, const std::atomic<bool> &stopping)
{
    // waited counts whole poll steps, so each wait lasts at most about 20000 / 50 = 400 polls. A
    // ready count or a poll error is returned at once, and 0 when patience runs out or stopping is
    // set.
    for (int waited = 0; waited < patience_ms && !stopping; waited += SCRIPTED_POLL_MS) {
        pollfd entry = { fd, events, 0 };
        int ready = poll(&entry, 1, SCRIPTED_POLL_MS);
        if (ready != 0)
            return ready;
    }
    return 0;
}

void skiff_scripted_server::serve()
{
    int client = accept_client();
    if (client < 0)
        return;
    read_request(client);
    write_reply(client);
    end_connection(client);
}

int skiff_scripted_server::accept_client()
{
    if (listen_fd < 0 || wait_for(listen_fd, POLLIN, SCRIPTED_PATIENCE_MS, stopping) <= 0)
        return -1;
    return accept(listen_fd, nullptr, nullptr);
}

void skiff_scripted_server::read_request(int client)
{
    char buffer[4096];
    // The whole buffer is searched on each pass, so the blank line is found even when it is split
    // across reads. Bytes after it that came in the same read stay in received.
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (wait_for(client, POLLIN, SCRIPTED_PATIENCE_MS, stopping) <= 0)
            return;
        ssize_t count = read(client, buffer, sizeof buffer);
        if (count <= 0)
            return;
        received.append(buffer, (size_t)count);
    }
}

// 1 when every byte went out, 0 when the client left or stopped reading.
int skiff_scripted_server::send_all(int client, const char *bytes, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        // A client that stopped reading must not hold the thread in send().
        if (wait_for(client, POLLOUT, SCRIPTED_PATIENCE_MS, stopping) <= 0)
            return 0;
        // MSG_NOSIGNAL turns a departed client into an error instead of SIGPIPE. MSG_DONTWAIT
        // keeps send from blocking when less room is free than was asked for.
        ssize_t count = send(client, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (count <= 0)
            return 0;
        sent += (size_t)count;
    }
    return 1;
}

void skiff_scripted_server::write_reply(int client)
{
    if (send_all(client, reply.data(), reply.size()) && how == keep_sending)
        keep_writing(client);
}

void skiff_scripted_server::keep_writing(int client)
{
    const std::string piece = skiff_patterned_bytes(65536);
    // Only whole pieces are counted, at most 256 MiB / 64 KiB = 4096 of them. A piece cut short by
    // a departing client adds nothing.
    while (extra_sent < endless_cap && send_all(client, piece.data(), piece.size()))
        extra_sent += piece.size();
}

void skiff_scripted_server::end_connection(int client)
{
    if (how == close_with_reset) {
        // Linger on with a time of 0 makes close send a reset instead of the orderly end.
        linger abort = { 1, 0 };
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else if (how == stay_silent) {
        char buffer[256];
        // Reads and drops whatever the client sends until it closes, an error occurs or a wait
        // gives up.
        while (wait_for(client, POLLIN, SCRIPTED_PATIENCE_MS, stopping) > 0 && read(client, buffer, sizeof buffer) > 0)
            continue;
    } else {
        shutdown(client, SHUT_WR);
    }
    close(client);
}

std::string skiff_patterned_bytes(size_t size)
{
    std::string bytes(size, '\0');
    // The fixed seed makes every call return the same bytes. Each byte is bits 23 to 30 of the
    // 32-bit linear congruential state.
    uint32_t state = 12345;
    for (char &c : bytes) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 23);
    }
    return bytes;
}
