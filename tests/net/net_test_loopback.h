#ifndef NET_TEST_LOOPBACK_H
#define NET_TEST_LOOPBACK_H

// Loopback helpers of the network tests: every server is a socket this test
// process binds on 127.0.0.1 itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

inline sockaddr_in loopback_address(uint16_t port)
{
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on 127.0.0.1 with a port chosen by the system.
class loopback_listener {
public:
    int fd = -1;
    uint16_t port = 0;

    explicit loopback_listener(int backlog = 8)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback_address(0);
        if (bind(fd, (sockaddr *)&address, sizeof address) != 0 || listen(fd, backlog) != 0)
            return;
        socklen_t size = sizeof address;
        getsockname(fd, (sockaddr *)&address, &size);
        port = ntohs(address.sin_port);
    }
    ~loopback_listener() { stop(); }
    void stop()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    // The next connection, or -1 when none arrives within five seconds.
    int accept_one() const
    {
        pollfd waiting = { fd, POLLIN, 0 };
        if (poll(&waiting, 1, 5000) != 1)
            return -1;
        return accept(fd, nullptr, nullptr);
    }
};

// A listener whose accept queue is full and never drained: the system drops
// further connection requests, so a new connect stays pending.
class full_listener {
public:
    loopback_listener listener{ 0 };
    int fillers[3] = { -1, -1, -1 };

    full_listener()
    {
        sockaddr_in address = loopback_address(listener.port);
        for (int &filler : fillers) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(filler, (sockaddr *)&address, sizeof address) != 0)
                continue;
        }
        usleep(50000);
    }
    ~full_listener()
    {
        for (int filler : fillers)
            close(filler);
    }
};

// A loopback port on which nothing listens: bound, then released.
inline uint16_t unused_loopback_port()
{
    loopback_listener probe;
    return probe.port;
}

// Lets this process hold descriptors at and above FD_SETSIZE; false when the
// hard limit does not allow it.
inline bool allow_descriptor(int wanted)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur > (rlim_t)wanted)
        return true;
    if (limit.rlim_max <= (rlim_t)wanted)
        return false;
    limit.rlim_cur = (rlim_t)wanted + 1;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

inline long elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

#endif
