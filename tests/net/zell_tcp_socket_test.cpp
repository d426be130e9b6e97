/*
 * Drives zell_tcp_socket over plain TCP on the loopback interface against real listeners, checking
 * return values, the read_error and write_error fields, the state and the descriptor after each
 * call. A fixture owns one listener, the client socket and an accepted peer descriptor, and its
 * TearDown closes both ends so each test starts fresh. The cases cover an echo with orderly end,
 * refusal, time-outs, calls made in the wrong state, empty transfers, a peer reset, destruction
 * while open and descriptors too high for select(). An orderly end, a reset, a failed connect and
 * a failed wait all leave the socket unconnected with descriptor -1.
 */
#include "zell_tcp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "net_test_loopback.h"
#include "skiff_log_capture.h"

namespace {

// Count of non-overlapping occurrences of needle in text.
int occurrences(const std::string &text, const std::string &needle)
{
    int count = 0;
    // Each search resumes just past the previous match, so overlaps are not counted: "aa" in "aaa"
    // is found at 0, the next search starts at 2, and the count is 1.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        count++;
    return count;
}

class TcpSocketTest : public ::testing::Test {
protected:
    loopback_listener listener;
    zell_tcp_socket client;
    // Server end of the connection; -1 means none, which TearDown checks before closing it.
    int peer = -1;

    void TearDown() override
    {
        client.close();
        if (peer >= 0)
            close(peer);
    }
    // The address keeps port 0 and the target port goes as a separate argument; the tests expect 1
    // when connected and -1 on failure.
    int32_t connect_client(uint16_t port, int32_t timeout_ms = 2000)
    {
        sockaddr_in address = loopback_address(0);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return client.blocking_connect(&address, port, timeout_ms);
    }
    void connect_and_accept()
    {
        ASSERT_EQ(1, connect_client(listener.port));
        peer = listener.accept_one();
        ASSERT_GE(peer, 0);
    }
    // Moves the client's descriptor to a number select() cannot hold.
    bool move_descriptor_high()
    {
        int high = FD_SETSIZE + 5;
        // On failure the client keeps its original descriptor, and the caller decides whether to
        // skip.
        if (!allow_descriptor(high + 1) || dup2(client.socket.fd, high) != high)
            return false;
        // The old number is closed and the new one written straight into the socket, so the client
        // owns only the high descriptor from here on.
        close(client.socket.fd);
        client.socket.fd = high;
        return true;
    }
};

}  // namespace

TEST_F(TcpSocketTest, ExchangesDataAndSeesOrderlyEnd)
{
    // The server echoes four bytes and closes, which gives the client an orderly end right after
    // the reply.
    std::thread server([this] {
        int fd = listener.accept_one();
        char buffer[4];
        if (fd >= 0 && read(fd, buffer, sizeof buffer) == 4 && write(fd, buffer, 4) == 4)
            close(fd);
    });
    ASSERT_EQ(1, connect_client(listener.port));
    EXPECT_EQ(tcp_connected, client.get_state());
    // peer_address holds the port in network byte order, hence htons.
    EXPECT_EQ(htons(listener.port), client.peer_address.sin_port);
    EXPECT_EQ(4, client.blocking_write("ping", 4, 2000));
    char buffer[16] = {};
    EXPECT_EQ(4, client.blocking_read(buffer, sizeof buffer, 2000));
    EXPECT_EQ("ping", std::string(buffer, 4));
    // An orderly end is reported as -1 with read_error left at 0, and the socket closes itself.
    EXPECT_EQ(-1, client.blocking_read(buffer, sizeof buffer, 2000));
    EXPECT_EQ(0, client.read_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
    server.join();
}

TEST_F(TcpSocketTest, RefusedConnectFails)
{
    // Connect failures are recorded in write_error, not read_error.
    EXPECT_EQ(-1, connect_client(unused_loopback_port()));
    EXPECT_EQ(net_err_refused, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
}

TEST_F(TcpSocketTest, RefusalAfterTheSocketTurnedWritableIsAFailure)
{
    // The request is dropped by the full queue; once the listener is gone
    // the retried request is refused, which marks the socket writable.
    full_listener full;
    // Stopping the listener after 200 ms, well inside the 5000 ms limit, makes the result a
    // refusal rather than a time-out.
    std::thread closer([&full] {
        usleep(200000);
        full.listener.stop();
    });
    EXPECT_EQ(-1, connect_client(full.listener.port, 5000));
    closer.join();
    EXPECT_EQ(net_err_refused, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
}

TEST_F(TcpSocketTest, ConnectTimesOut)
{
    full_listener full;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, connect_client(full.listener.port, 100));
    long waited = elapsed_ms(start);
    // The 90 to 900 ms window allows for timer granularity and scheduling delay around the 100 ms
    // limit.
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 900);
    EXPECT_EQ(net_err_timeout, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
}

TEST_F(TcpSocketTest, SecondConnectLeavesThePendingOneAlone)
{
    full_listener full;
    sockaddr_in address = loopback_address(0);
    // 0 means the connect is still pending, since the full queue keeps it from finishing.
    ASSERT_EQ(0, client.start_nonblocking_connect(&address, full.listener.port));
    EXPECT_TRUE(zell_net_error_is_transient(client.write_error));
    int pending = client.socket.fd;
    // A second start while one is pending is rejected with net_err_in_progress and keeps the
    // pending descriptor rather than opening another.
    EXPECT_EQ(-1, client.start_nonblocking_connect(&address, full.listener.port));
    EXPECT_EQ(net_err_in_progress, client.write_error);
    EXPECT_EQ(pending, client.socket.fd);
    EXPECT_EQ(0, client.poll_connect());
    EXPECT_EQ(tcp_connecting, client.get_state());
}

TEST_F(TcpSocketTest, GetStateAdvancesAPendingConnect)
{
    sockaddr_in address = loopback_address(0);
    // On loopback the connect may finish at once (1) or stay pending (0); both are accepted.
    int32_t started = client.start_nonblocking_connect(&address, listener.port);
    ASSERT_GE(started, 0);
    auto start = std::chrono::steady_clock::now();
    // Only get_state is called in the loop, so get_state itself must move a pending connect on.
    while (client.get_state() == tcp_connecting && elapsed_ms(start) < 2000)
        usleep(1000);
    EXPECT_EQ(tcp_connected, client.get_state());
}

TEST_F(TcpSocketTest, CallsInTheWrongStateChangeNothing)
{
    skiff_log_capture log(1);
    char buffer[8];
    // While unconnected, each transfer and poll_connect fails with net_err_not_connected in the
    // matching error field; the field is cleared between calls so each check sees only its own
    // call.
    EXPECT_EQ(-1, client.nonblocking_read(buffer, sizeof buffer));
    EXPECT_EQ(net_err_not_connected, client.read_error);
    client.read_error = 0;
    EXPECT_EQ(-1, client.blocking_read(buffer, sizeof buffer, 10));
    EXPECT_EQ(net_err_not_connected, client.read_error);
    EXPECT_EQ(-1, client.nonblocking_write("x", 1));
    EXPECT_EQ(net_err_not_connected, client.write_error);
    client.write_error = 0;
    EXPECT_EQ(-1, client.blocking_write("x", 1, 10));
    EXPECT_EQ(net_err_not_connected, client.write_error);
    client.write_error = 0;
    EXPECT_EQ(-1, client.poll_connect());
    EXPECT_EQ(net_err_not_connected, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);

    // TLS may be switched on or off only while unconnected; repeating a switch also returns 1, and
    // none of it logs.
    EXPECT_EQ(1, client.enable_ssl());
    EXPECT_EQ(1, client.enable_ssl());
    EXPECT_EQ(1, client.use_ssl);
    EXPECT_EQ(1, client.disable_ssl());
    EXPECT_EQ(0, client.use_ssl);
    EXPECT_EQ("", log.text());

    connect_and_accept();
    sockaddr_in address = loopback_address(0);
    // Once connected, a new connect or a poll is refused with net_err_is_connected, and TLS
    // switches return 0 with a logged error while use_ssl stays 0.
    EXPECT_EQ(-1, client.start_nonblocking_connect(&address, listener.port));
    EXPECT_EQ(net_err_is_connected, client.write_error);
    client.write_error = 0;
    EXPECT_EQ(-1, client.poll_connect());
    EXPECT_EQ(net_err_is_connected, client.write_error);
    EXPECT_EQ(0, client.enable_ssl());
    EXPECT_EQ(0, client.disable_ssl());
    EXPECT_TRUE(log.contains("Error in zell_tcp_socket::enable_ssl(), socket not in unconnected state.\n"));
    EXPECT_TRUE(log.contains("Error in zell_tcp_socket::disable_ssl(), socket not in unconnected state.\n"));
    EXPECT_EQ(0, client.use_ssl);
    EXPECT_EQ(tcp_connected, client.state);
    EXPECT_EQ(-1, client.start_nonblocking_connect(nullptr, listener.port));
}

TEST_F(TcpSocketTest, EmptyTransfersMoveNothing)
{
    connect_and_accept();
    char buffer[8];
    // Zero or negative lengths and null buffers return 0 without touching the state or read_error.
    EXPECT_EQ(0, client.nonblocking_read(buffer, 0));
    EXPECT_EQ(0, client.nonblocking_read(nullptr, 8));
    EXPECT_EQ(0, client.blocking_read(buffer, -1, 10));
    EXPECT_EQ(0, client.nonblocking_write("x", 0));
    EXPECT_EQ(0, client.blocking_write(nullptr, 4, 10));
    EXPECT_EQ(tcp_connected, client.state);
    EXPECT_EQ(0, client.read_error);
    // A real read with nothing waiting also returns 0; only read_error, set to
    // net_err_would_block, tells it apart.
    EXPECT_EQ(0, client.nonblocking_read(buffer, sizeof buffer));
    EXPECT_EQ(net_err_would_block, client.read_error);
    EXPECT_EQ(tcp_connected, client.state);
}

TEST_F(TcpSocketTest, ReadTimesOutAndKeepsTheConnection)
{
    connect_and_accept();
    char buffer[8];
    auto start = std::chrono::steady_clock::now();
    // A read time-out returns 0 and keeps the connection, unlike an end or a reset.
    EXPECT_EQ(0, client.blocking_read(buffer, sizeof buffer, 100));
    EXPECT_GE(elapsed_ms(start), 90);
    EXPECT_EQ(tcp_connected, client.state);
    ASSERT_EQ(3, write(peer, "abc", 3));
    // The bytes are already queued, so a read with a -1 time-out returns them.
    EXPECT_EQ(3, client.blocking_read(buffer, sizeof buffer, -1));
}

TEST_F(TcpSocketTest, PeerResetEndsTheConnection)
{
    connect_and_accept();
    // Linger on with zero time makes close() send a reset instead of an orderly end.
    linger abort_on_close = { 1, 0 };
    ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close));
    close(peer);
    // Cleared so TearDown does not close the descriptor a second time.
    peer = -1;
    char buffer[8];
    EXPECT_EQ(-1, client.blocking_read(buffer, sizeof buffer, 2000));
    EXPECT_EQ(net_err_connection_reset, client.read_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
}

TEST_F(TcpSocketTest, DestructionClosesAndReportsAnOpenSocket)
{
    skiff_log_capture log(1);
    int descriptor;
    {
        // Left open so that its destructor must close the descriptor and log exactly once.
        zell_tcp_socket open_socket;
        sockaddr_in address = loopback_address(0);
        ASSERT_EQ(1, open_socket.blocking_connect(&address, listener.port, 2000));
        descriptor = open_socket.socket.fd;
    }
    EXPECT_EQ(-1, fcntl(descriptor, F_GETFD));
    EXPECT_EQ(1, occurrences(log.text(), "Error in ~zell_tcp_socket(), socket not closed.\n"));
}

TEST_F(TcpSocketTest, DescriptorBeyondSelectLimitFailsCleanly)
{
    skiff_log_capture log(1);
    char buffer[8];
    connect_and_accept();
    if (!move_descriptor_high())
        GTEST_SKIP() << "descriptor limit too low";
    // A blocking read cannot wait on the high descriptor with select(); it fails with
    // net_err_bad_argument and the socket closes, as the fcntl check shows.
    EXPECT_EQ(-1, client.blocking_read(buffer, sizeof buffer, 100));
    EXPECT_EQ(net_err_bad_argument, client.read_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, fcntl(FD_SETSIZE + 5, F_GETFD));

    close(peer);
    connect_and_accept();
    ASSERT_TRUE(move_descriptor_high());
    // The same limit in a blocking write is reported as net_err_unknown instead.
    EXPECT_EQ(-1, client.blocking_write("x", 1, 100));
    EXPECT_EQ(net_err_unknown, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);

    full_listener full;
    sockaddr_in address = loopback_address(0);
    // A connect left pending on the full listener is moved high too, so poll_connect hits the same
    // limit.
    ASSERT_EQ(0, client.start_nonblocking_connect(&address, full.listener.port));
    ASSERT_TRUE(move_descriptor_high());
    EXPECT_EQ(-1, client.poll_connect());
    EXPECT_EQ(net_err_bad_argument, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    // One report per failed wait, three in all; the text names descriptor 1029, which is
    // FD_SETSIZE + 5 where FD_SETSIZE is 1024.
    EXPECT_EQ(3, occurrences(log.text(), "Error in zell_network_socket::wait(), descriptor 1029 cannot be waited on "
                                         "with select()."));
}
