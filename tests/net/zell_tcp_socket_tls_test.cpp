/*
 * Runs zell_tcp_socket with TLS on against a server thread that builds its sessions from the
 * client's own SSL context and uses OpenSSL directly. Each test's SetUp points the library at a
 * test certificate and key, runs init_ssl and enables TLS on the still unconnected client;
 * TearDown closes the client and clears those settings. The cases cover two-way exchanges ending
 * with or without a close notice, a hand-shake moved on by get_state, Diffie-Hellman parameter
 * selection, a certificate callback installed by the start-up hook, and failures from a plain
 * server, a bad cipher list, a missing context and a silent peer.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "net_test_certificate.h"
#include "net_test_loopback.h"
#include "skiff_log_capture.h"
#include "zell_ssl_dh.h"
#include "zell_ssl_startup.h"
#include "zell_tcp_socket.h"

namespace {

// One TLS session on a server thread of the test, made from the same
// context as the client; the session runs the handshake itself.
class tls_server {
public:
    // Declared before the thread, so it exists before the thread starts accepting on it, and the
    // destructor joins before either member is destroyed.
    loopback_listener listener;

    explicit tls_server(std::function<void(SSL *)> session)
        : thread([this, session] {
              int fd = listener.accept_one();
              if (fd < 0)
                  return;
              SSL *ssl = SSL_new(zell_ssl_context);
              if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1)
                  session(ssl);
              SSL_free(ssl);
              close(fd);
          })
    {
    }
    // Waits for the session, so each server's session must finish on its own before the object
    // leaves scope.
    ~tls_server() { thread.join(); }

private:
    std::thread thread;
};

bool read_exactly(SSL *ssl, char *buffer, int size)
{
    // SSL_read may return fewer bytes than asked, so the loop gathers until size bytes arrive and
    // gives false on the first result of 0 or less.
    for (int done = 0; done < size;) {
        int count = SSL_read(ssl, buffer + done, size - done);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    // Letters cycle through the 23 from 'a' to 'w': index 25 gives 25 % 23 = 2, so 'c'.
    for (size_t i = 0; i < size; i++)
        bytes[i] = (char)('a' + i % 23);
    return bytes;
}

// Reads until the connection is over or five seconds pass. A read may move
// nothing when the record that arrived held no application data.
std::string read_to_end(zell_tcp_socket *client, int32_t *last)
{
    std::string received;
    char buffer[8192];
    auto start = std::chrono::steady_clock::now();
    // Stops at the first negative result, end or error, which stays in *last for the caller to
    // check.
    while ((*last = client->blocking_read(buffer, sizeof buffer, 1000)) >= 0 && elapsed_ms(start) < 5000)
        received.append(buffer, (size_t)*last);
    return received;
}

class TlsSocketTest : public ::testing::Test {
protected:
    static test_certificate *certificate;
    zell_tcp_socket client;

    static void SetUpTestSuite()
    {
        // As the launcher does at start-up: a write to a peer that has gone
        // fails with EPIPE instead of ending the process.
        signal(SIGPIPE, SIG_IGN);
        // Made once for the suite and shared by every test; SetUp asserts that it was made.
        certificate = new test_certificate();
    }
    static void TearDownTestSuite()
    {
        delete certificate;
        certificate = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(certificate->made);
        // The paths are set before init_ssl so it loads this certificate and key; TLS is enabled
        // before any connect, since enable_ssl works only while unconnected.
        set_ssl_certificate_file(certificate->certificate_path.c_str());
        set_ssl_private_key_file(certificate->key_path.c_str());
        ASSERT_EQ(1, init_ssl());
        ASSERT_EQ(1, client.enable_ssl());
    }
    void TearDown() override
    {
        client.close();
        // Clears the global TLS settings this fixture set, so later tests do not inherit them.
        set_ssl_certificate_file(nullptr);
        set_ssl_private_key_file(nullptr);
        ssl_forbid_anonymous_ciphers();
    }
    int32_t connect_client(uint16_t port)
    {
        sockaddr_in address = loopback_address(port);
        return client.blocking_connect(&address, port, 5000);
    }
};

test_certificate *TlsSocketTest::certificate = nullptr;

}  // namespace

TEST_F(TlsSocketTest, ExchangesDataBothWaysUntilTheServerEnds)
{
    // The server ends with a close notice, or just closes its socket.
    const std::string reply = "pong" + pattern(100000);
    // Each round builds its own server and joins it at the end of the loop body; the client,
    // closed by the previous end, connects again.
    for (bool close_notice : { true, false }) {
        tls_server server([&reply, close_notice](SSL *ssl) {
            char request[4];
            if (SSL_accept(ssl) != 1 || !read_exactly(ssl, request, 4) || std::string(request, 4) != "ping")
                return;
            // The reply is 100004 bytes and spans many TLS records, so the client must gather it
            // over several reads.
            if (SSL_write(ssl, reply.data(), (int)reply.size()) == (int)reply.size() && close_notice)
                SSL_shutdown(ssl);
        });
        ASSERT_EQ(1, connect_client(server.listener.port)) << close_notice;
        ASSERT_NE(nullptr, client.ssl);
        EXPECT_EQ(4, client.blocking_write("ping", 4, 5000));
        int32_t last = 0;
        std::string received = read_to_end(&client, &last);
        EXPECT_EQ(-1, last);
        // A bare close after the data counts as an orderly end too: read_error stays 0 in both
        // rounds.
        EXPECT_EQ(0, client.read_error) << close_notice;
        EXPECT_TRUE(received == reply) << close_notice << " got " << received.size() << " bytes";
        EXPECT_EQ(tcp_unconnected, client.state);
        EXPECT_EQ(-1, client.socket.fd);
    }
}

TEST_F(TlsSocketTest, HandshakeAdvancesWithoutBlocking)
{
    tls_server server([](SSL *ssl) {
        if (SSL_accept(ssl) == 1 && SSL_write(ssl, "hi", 2) == 2)
            SSL_shutdown(ssl);
    });
    sockaddr_in address = loopback_address(0);
    ASSERT_GE(client.start_nonblocking_connect(&address, server.listener.port), 0);
    auto start = std::chrono::steady_clock::now();
    // get_state drives both the TCP connect and the TLS hand-shake; the loop also stops if the
    // socket closes on failure.
    while (client.get_state() != tcp_connected && client.socket.fd != -1 && elapsed_ms(start) < 5000)
        usleep(1000);
    ASSERT_EQ(tcp_connected, client.state);
    int32_t last = 0;
    EXPECT_EQ("hi", read_to_end(&client, &last));
    EXPECT_EQ(0, client.read_error);
}

TEST_F(TlsSocketTest, DheHandshakeUsesTheStoredPrime)
{
    tls_server server([](SSL *ssl) {
        // Limiting the server to TLS 1.2 and one DHE suite makes it send Diffie-Hellman parameters
        // chosen through the shared context.
        SSL_set_max_proto_version(ssl, TLS1_2_VERSION);
        if (SSL_set_cipher_list(ssl, "DHE-RSA-AES128-GCM-SHA256") == 1 && SSL_accept(ssl) == 1)
            SSL_shutdown(ssl);
    });
    ASSERT_EQ(1, connect_client(server.listener.port));
    EXPECT_STREQ("DHE-RSA-AES128-GCM-SHA256", SSL_get_cipher_name(client.ssl));
    EVP_PKEY *server_key = nullptr;
    ASSERT_EQ(1, SSL_get_peer_tmp_key(client.ssl, &server_key));
    EXPECT_EQ(2048, EVP_PKEY_get_bits(server_key));
    // The server's temporary key must carry the same parameters as the stored 2048-bit prime
    // returned by get_tmp_dh_callback.
    EXPECT_EQ(1, EVP_PKEY_parameters_eq(server_key, get_tmp_dh_callback(nullptr, 0, 2048)));
    EVP_PKEY_free(server_key);
}

int hook_certificate_calls = 0;

// A certificate callback of the start-up hook's own, chaining to the
// library's choice of Diffie-Hellman parameters.
int hook_certificate_callback(SSL *connection, void *arg)
{
    // Counts each call, then leaves the parameter choice to the library's selector so the
    // hand-shake still gets the stored prime.
    hook_certificate_calls++;
    return zell_ssl_select_dh_parameters(connection, arg);
}

void install_hook_certificate_callback()
{
    SSL_CTX_set_cert_cb(zell_ssl_context, hook_certificate_callback, nullptr);
}

TEST_F(TlsSocketTest, CertificateCallbackOfTheStartUpHookStays)
{
    set_ssl_init_hook(install_hook_certificate_callback);
    // init_ssl runs again with the hook set, after SetUp's run; the hook is cleared at once so
    // later start-ups do not install it.
    int started = init_ssl();
    set_ssl_init_hook(nullptr);
    ASSERT_EQ(1, started);
    // Reset after start-up so only calls made during the hand-shake are counted.
    hook_certificate_calls = 0;
    tls_server server([](SSL *ssl) {
        SSL_set_max_proto_version(ssl, TLS1_2_VERSION);
        if (SSL_set_cipher_list(ssl, "DHE-RSA-AES128-GCM-SHA256") == 1 && SSL_accept(ssl) == 1)
            SSL_shutdown(ssl);
    });
    ASSERT_EQ(1, connect_client(server.listener.port));
    // One call shows start-up kept the hook's callback instead of replacing it.
    EXPECT_EQ(1, hook_certificate_calls);
    EVP_PKEY *server_key = nullptr;
    ASSERT_EQ(1, SSL_get_peer_tmp_key(client.ssl, &server_key));
    EXPECT_EQ(1, EVP_PKEY_parameters_eq(server_key, get_tmp_dh_callback(nullptr, 0, 2048)));
    EVP_PKEY_free(server_key);
}

TEST_F(TlsSocketTest, PlainServerFailsTheHandshakeAndLeavesSocketClosed)
{
    skiff_log_capture log(3);
    loopback_listener plain;
    std::thread server([&plain] {
        int fd = plain.accept_one();
        char request[512];
        // The plain server reads the client's hello and answers with 20 bytes of HTTP text, which
        // the TLS hand-shake cannot parse.
        if (fd >= 0 && read(fd, request, sizeof request) > 0 && write(fd, "HTTP/1.0 400 Bad\r\n\r\n", 20) == 20)
            close(fd);
    });
    EXPECT_EQ(-1, connect_client(plain.port));
    server.join();
    // A failed hand-shake is reported as a connection reset in write_error and closes the socket.
    EXPECT_EQ(net_err_connection_reset, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
    EXPECT_TRUE(log.contains("SSL connect failed in zell_tcp_socket::ssl_retry_connect().\n")) << log.text();
    EXPECT_TRUE(log.contains(" - err code 1.\n")) << log.text();
}

TEST_F(TlsSocketTest, UnusableCipherListFailsTheConnect)
{
    skiff_log_capture log(1);
    loopback_listener silent;
    // An unknown suite name makes setting the cipher list fail, so the connect ends before any
    // hand-shake with the listener.
    zell_ssl_cipher_list = "NO-SUCH-CIPHER";
    EXPECT_EQ(-1, connect_client(silent.port));
    EXPECT_EQ(net_err_connection_reset, client.write_error);
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_TRUE(log.contains("Error in zell_tcp_socket::ssl_try_connect(), unable to set cipher list?\n"));
}

TEST_F(TlsSocketTest, WithoutContextTheConnectWaitsThenBlockingConnectGivesUp)
{
    skiff_log_capture log(1);
    loopback_listener silent;
    // Saved and restored by hand; without a context ssl_try_connect cannot allocate its SSL
    // object.
    SSL_CTX *context = zell_ssl_context;
    zell_ssl_context = nullptr;
    sockaddr_in address = loopback_address(0);
    ASSERT_GE(client.start_nonblocking_connect(&address, silent.port), 0);
    usleep(20000);
    // The TCP connect had 20 ms to finish, yet with no context poll_connect returns 0 and keeps
    // the socket connecting rather than failing it.
    EXPECT_EQ(0, client.poll_connect());
    EXPECT_EQ(tcp_connecting, client.state);
    client.close();
    // blocking_connect, by contrast, gives up with -1 and closes the socket.
    EXPECT_EQ(-1, connect_client(silent.port));
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
    zell_ssl_context = context;
    EXPECT_TRUE(log.contains("Unable to allocate SSL struct in zell_tcp_socket::ssl_try_connect(), did you run "
                             "zell_ssl_startup()?\n"));
}

TEST_F(TlsSocketTest, HandshakeWithASilentPeerEndsAtTheTimeOut)
{
    skiff_log_capture log(0);
    loopback_listener silent;
    // The peer takes the connection, reads and says nothing; it lets go when
    // the client closes or after three seconds, so a hand-shake that ignores
    // the time-out ends there.
    std::thread peer([&silent] {
        int fd = silent.accept_one();
        auto since = std::chrono::steady_clock::now();
        char sink[4096];
        // Polls in 50 ms steps so the three-second cap is rechecked; a read of 0 or less means the
        // client closed.
        for (pollfd waiting = { fd, POLLIN, 0 }; fd >= 0 && elapsed_ms(since) < 3000;) {
            if (poll(&waiting, 1, 50) == 1 && read(fd, sink, sizeof sink) <= 0)
                break;
        }
        if (fd >= 0)
            close(fd);
    });
    sockaddr_in address = loopback_address(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, client.blocking_connect(&address, silent.port, 300));
    long long waited = elapsed_ms(start);
    peer.join();
    EXPECT_EQ(net_err_timeout, client.write_error);
    // 2500 ms is below the peer's three seconds, so a hand-shake that ignored the 300 ms limit
    // fails this check.
    EXPECT_LT(waited, 2500) << "a 300 ms connect waited " << waited << " ms";
    EXPECT_EQ(tcp_unconnected, client.state);
    EXPECT_EQ(-1, client.socket.fd);
}
