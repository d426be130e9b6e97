#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The end-to-end programs rely on a private loopback where port 80 is free.
TEST(IsolatedLoopback, Port80CanBeBoundAndReached)
{
    int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    int one = 1;
    // SO_REUSEADDR lets a rerun bind while an earlier socket lingers in TIME_WAIT.
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, (sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, (sockaddr *)&address, sizeof address), 0);
    close(client);
    close(server);
}
