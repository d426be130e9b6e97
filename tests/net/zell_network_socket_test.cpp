/*
 * Runs zell_network_socket against real loopback sockets: the server and client path, failure
 * codes, nonblocking connect, closing twice, logging by the mode setters, and the select-based
 * wait. The methods keep two return conventions, which the tests pin down. open, bind, listen,
 * accept and the mode setters return 1 on success, and 0 or a negative net_err code on failure.
 * connect returns 0 on success. A socket whose fd is -1, as after close or for target after a
 * failed accept, fails with net_err_bad_argument.
 */
#include "zell_network_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "net_test_loopback.h"
#include "skiff_log_capture.h"

namespace {

// Builds a loopback address for the given port and returns the result of connect unchanged.
int32_t connect_to(zell_network_socket *client, uint16_t port)
{
    sockaddr_in address = loopback_address(port);
    return client->connect((const sockaddr *)&address, sizeof address);
}

}  // namespace

TEST(NetworkSocketTest, ServerAndClientExchangeData)
{
    zell_network_socket server;
    ASSERT_EQ(1, server.open());
    EXPECT_EQ(1, server.set_reuse_address());
    // Port 0 lets the kernel choose a free port, and getsockname below reads back which one it
    // chose so the client can connect to it.
    sockaddr_in address = loopback_address(0);
    ASSERT_EQ(1, server.bind((const sockaddr *)&address, sizeof address));
    ASSERT_EQ(1, server.listen());
    socklen_t size = sizeof address;
    ASSERT_EQ(0, getsockname(server.fd, (sockaddr *)&address, &size));

    zell_network_socket client;
    ASSERT_EQ(1, client.open());
    ASSERT_EQ(0, connect_to(&client, ntohs(address.sin_port)));
    // Connecting again on a socket that is already connected must give net_err_is_connected, not
    // success.
    EXPECT_EQ(net_err_is_connected, connect_to(&client, ntohs(address.sin_port)));

    zell_network_socket accepted;
    sockaddr_in peer;
    socklen_t peer_size = sizeof peer;
    ASSERT_EQ(1, server.accept(&accepted, (sockaddr *)&peer, &peer_size));
    ASSERT_GE(accepted.fd, 0);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), peer.sin_addr.s_addr);

    EXPECT_EQ(5, client.write("hello", 5));
    char buffer[16] = {};
    EXPECT_EQ(5, accepted.read(buffer, sizeof buffer));
    EXPECT_EQ("hello", std::string(buffer, 5));

    // Once the accepted side shuts down, a read on the client returns 0, the end-of-stream value,
    // rather than an error code.
    accepted.shutdown();
    EXPECT_EQ(0, client.read(buffer, sizeof buffer));
    accepted.close();
    client.close();
    server.close();
}

TEST(NetworkSocketTest, FailuresComeBackAsCodes)
{
    zell_network_socket client;
    ASSERT_EQ(1, client.open());
    EXPECT_EQ(net_err_refused, connect_to(&client, unused_loopback_port()));
    client.close();

    zell_network_socket closed;
    char byte = 0;
    // A socket that was never opened has no descriptor, so read and write both return
    // net_err_bad_argument.
    EXPECT_EQ(net_err_bad_argument, closed.read(&byte, 1));
    EXPECT_EQ(net_err_bad_argument, closed.write(&byte, 1));

    loopback_listener listener;
    zell_network_socket server;
    // server borrows the listener's descriptor to call accept on a listening socket with no
    // connection waiting. In nonblocking mode that gives net_err_would_block, target keeps fd -1,
    // and a null target gives net_err_bad_argument.
    server.fd = listener.fd;
    ASSERT_EQ(1, server.set_nonblocking());
    zell_network_socket target;
    EXPECT_EQ(net_err_would_block, server.accept(&target, nullptr, nullptr));
    EXPECT_EQ(-1, target.fd);
    EXPECT_EQ(net_err_bad_argument, server.accept(nullptr, nullptr, nullptr));
    // The descriptor belongs to listener, so server drops its copy before both go out of scope.
    server.fd = -1;
}

TEST(NetworkSocketTest, NonblockingConnectIsInProgressOrDone)
{
    loopback_listener listener;
    zell_network_socket client;
    ASSERT_EQ(1, client.open());
    ASSERT_EQ(1, client.set_nonblocking());
    EXPECT_NE(0, fcntl(client.fd, F_GETFL) & O_NONBLOCK);
    int32_t result = connect_to(&client, listener.port);
    // On loopback a nonblocking connect may finish at once or report net_err_in_progress. Both
    // results are accepted, and the wait below settles which.
    EXPECT_TRUE(result == 0 || result == net_err_in_progress) << result;
    // The wait asks for writable or exception within 2000 ms and must return only the writable
    // bit. pending_error then returns 0, which means the connect ended without error.
    EXPECT_EQ(zell_wait_writable, client.wait(zell_wait_writable | zell_wait_exception, 2000));
    EXPECT_EQ(0, client.pending_error());
    ASSERT_EQ(1, client.set_blocking());
    EXPECT_EQ(0, fcntl(client.fd, F_GETFL) & O_NONBLOCK);
    client.close();
}

TEST(NetworkSocketTest, CloseTwiceClosesOnce)
{
    zell_network_socket first;
    ASSERT_EQ(1, first.open());
    int descriptor = first.fd;
    first.close();
    EXPECT_EQ(-1, first.fd);
    // The number is reused by the next descriptor; a second close must not
    // take that one away.
    int reused = dup(0);
    // dup takes the lowest free number, so it lands on the number close just freed. The check
    // after the second close depends on that.
    ASSERT_EQ(descriptor, reused);
    // close set fd to -1, so this second call must leave the reused descriptor open, and fcntl
    // with F_GETFD confirms it.
    first.close();
    EXPECT_NE(-1, fcntl(reused, F_GETFD));
    close(reused);
}

TEST(NetworkSocketTest, ModeSettersReportFailure)
{
    skiff_log_capture log(1);
    zell_network_socket closed;
    // On a socket without a descriptor both setters return 0, and each logs its own error line.
    EXPECT_EQ(0, closed.set_nonblocking());
    EXPECT_EQ(0, closed.set_blocking());
    EXPECT_TRUE(log.contains("Error in zell_network_socket::set_nonblocking(), setting nonblocking mode failed.\n"));
    EXPECT_TRUE(log.contains("Error in zell_network_socket::set_blocking(), setting blocking mode failed.\n"));
}

TEST(NetworkSocketTest, WaitTimesOutThenSeesData)
{
    loopback_listener listener;
    zell_network_socket client;
    ASSERT_EQ(1, client.open());
    ASSERT_EQ(0, connect_to(&client, listener.port));
    int peer = listener.accept_one();
    ASSERT_GE(peer, 0);

    auto start = std::chrono::steady_clock::now();
    // With no data sent, wait returns 0 when the timeout ends. The elapsed check asks for only 100
    // of the 120 ms.
    EXPECT_EQ(0, client.wait(zell_wait_readable, 120));
    EXPECT_GE(elapsed_ms(start), 100);

    ASSERT_EQ(1, write(peer, "x", 1));
    // The byte is already written, so even with a timeout of -1 the call returns, and it reports
    // readable alone, not exception.
    EXPECT_EQ(zell_wait_readable, client.wait(zell_wait_readable | zell_wait_exception, -1));
    close(peer);
    client.close();
}

TEST(NetworkSocketTest, WaitRefusesDescriptorBeyondSelectLimit)
{
    // select's fd_set holds only numbers below FD_SETSIZE, so this test needs a descriptor above
    // it. It is skipped when allow_descriptor cannot permit FD_SETSIZE + 10.
    if (!allow_descriptor(FD_SETSIZE + 10))
        GTEST_SKIP() << "descriptor limit too low";
    skiff_log_capture log(1);
    zell_network_socket client;
    ASSERT_EQ(1, client.open());
    int high = FD_SETSIZE + 5;
    // dup2 puts a copy at FD_SETSIZE + 5. The original is then closed and fd is pointed at the
    // copy, so the close at the end releases the copy. The expected message names 1029, which
    // equals FD_SETSIZE + 5 only where FD_SETSIZE is 1024.
    ASSERT_EQ(high, dup2(client.fd, high));
    client.close();
    client.fd = high;
    EXPECT_EQ(net_err_bad_argument, client.wait(zell_wait_readable | zell_wait_writable, 0));
    EXPECT_TRUE(log.contains("Error in zell_network_socket::wait(), descriptor 1029 cannot be waited on with select()."));
    client.close();

    zell_network_socket none;
    // A socket with fd -1 is refused with the same code.
    EXPECT_EQ(net_err_bad_argument, none.wait(zell_wait_readable, 0));
}
