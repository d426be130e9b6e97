#include "skiff_scripted_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { SCRIPTED_POLL_MS = 50, SCRIPTED_PATIENCE_MS = 20000 };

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
    : reply(reply_bytes), how(ending_how), listen_fd(-1), listen_port(0), stopping(false)
{
    listen_fd = listen_on_loopback(&listen_port);
    worker = std::thread(&skiff_scripted_server::serve, this);
}

skiff_scripted_server::~skiff_scripted_server()
{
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

// Waits in short steps so that the destructor can always end the thread.
static int wait_for(int fd, short events, int patience_ms, const std::atomic<bool> &stopping)
{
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
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (wait_for(client, POLLIN, SCRIPTED_PATIENCE_MS, stopping) <= 0)
            return;
        ssize_t count = read(client, buffer, sizeof buffer);
        if (count <= 0)
            return;
        received.append(buffer, (size_t)count);
    }
}

void skiff_scripted_server::write_reply(int client)
{
    size_t sent = 0;
    while (sent < reply.size()) {
        // A client that stopped reading must not hold the thread in send().
        if (wait_for(client, POLLOUT, SCRIPTED_PATIENCE_MS, stopping) <= 0)
            return;
        ssize_t count = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (count <= 0)
            return;
        sent += (size_t)count;
    }
}

void skiff_scripted_server::end_connection(int client)
{
    if (how == close_with_reset) {
        linger abort = { 1, 0 };
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else if (how == stay_silent) {
        char buffer[256];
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
    uint32_t state = 12345;
    for (char &c : bytes) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 23);
    }
    return bytes;
}
