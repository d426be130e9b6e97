/*
 * Tests two IPv4 helpers. zell_is_dotted_quad decides whether text has the strict a.b.c.d shape.
 * zell_resolve_host fills a zell_socket_address from a literal, or hands names such as localhost
 * and 127.1 to the system resolver. The fixture first fills each record with a known byte pattern
 * and a port. The tests can then see that resolving writes the family and address but keeps the
 * port, and that a failed parse writes nothing.
 */
#include "zell_socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include "skiff_log_capture.h"

TEST(SocketAddressTest, DottedQuadCases)
{
    struct quad_case {
        const char *text;
        int expected;
    };
    // Accepted text has four decimal fields of one to three digits, each from 0 to 255, so leading
    // zeros pass up to three digits. A fourth digit, an empty field, a leading or trailing dot, a
    // sign, a space at either end, a value over 255 or a number too long for any integer all fail.
    const quad_case cases[] = {
        { "192.168.0.1", 1 },
        { "1.2.3.4", 1 },
        { "0.0.0.0", 1 },
        { "255.255.255.255", 1 },
        { "001.002.003.004", 1 },
        { "", 0 },
        { "1.2.3", 0 },
        { "1.2.3.4.5", 0 },
        { "1.2.3.256", 0 },
        { "256.1.1.1", 0 },
        { "a.b.c.d", 0 },
        { "1..2.3", 0 },
        { ".1.2.3", 0 },
        { "1.2.3.", 0 },
        { "1.2.3.4.", 0 },
        { " 1.2.3.4", 0 },
        { "1.2.3.4 ", 0 },
        { "1.2.3.-4", 0 },
        { "0001.002.003.004", 0 },
        { "99999999999999999999.1.1.1", 0 },
        { "localhost", 0 },
    };
    for (const quad_case &entry : cases)
        EXPECT_EQ(entry.expected, zell_is_dotted_quad(entry.text)) << "'" << entry.text << "'";
    EXPECT_EQ(0, zell_is_dotted_quad(nullptr));
}

class ResolveHostTest : public ::testing::Test {
protected:
    zell_socket_address address;

    void SetUp() override
    {
        // Every byte is set to 0x5a, so any field left unwritten keeps a pattern the tests can
        // spot. The port is set to 8080 so the tests can check that resolving keeps it.
        memset(&address, 0x5a, sizeof address);
        address.sin_port = htons(8080);
    }
    std::string address_text() const { return inet_ntoa(address.sin_addr); }
};

TEST_F(ResolveHostTest, LiteralIsConvertedAndPortKept)
{
    ASSERT_EQ(1, zell_resolve_host("10.20.30.40", &address));
    EXPECT_EQ(AF_INET, address.sin_family);
    EXPECT_EQ("10.20.30.40", address_text());
    EXPECT_EQ(8080, ntohs(address.sin_port));
}

TEST_F(ResolveHostTest, BroadcastLiteralIsAnAddress)
{
    ASSERT_EQ(1, zell_resolve_host("255.255.255.255", &address));
    // All ones is the broadcast address, and its value equals INADDR_NONE. It must still resolve
    // as an address and not be taken for a parse failure.
    EXPECT_EQ(0xffffffffu, address.sin_addr.s_addr);
}

TEST_F(ResolveHostTest, UnparsableLiteralFailsAndLeavesRecord)
{
    skiff_log_capture log(1);
    zell_socket_address before = address;
    EXPECT_EQ(0, zell_resolve_host("08.1.1.1", &address));
    EXPECT_EQ(0, memcmp(&before, &address, sizeof address));
    EXPECT_TRUE(log.contains("Error in zell_resolve_host(), unable to parse address '08.1.1.1'."));
}

TEST_F(ResolveHostTest, NamesGoToTheResolver)
{
    // Both resolve without asking a name server: the hosts file and a
    // numeric short form that only the resolver accepts.
    ASSERT_EQ(1, zell_resolve_host("localhost", &address));
    EXPECT_EQ(AF_INET, address.sin_family);
    EXPECT_EQ("127.0.0.1", address_text());
    ASSERT_EQ(1, zell_resolve_host("127.1", &address));
    EXPECT_EQ("127.0.0.1", address_text());
    // The port set in SetUp survives both lookups.
    EXPECT_EQ(8080, ntohs(address.sin_port));
}

TEST_F(ResolveHostTest, NullArgumentsFail)
{
    skiff_log_capture log(1);
    // A null name and a null record each make the call return 0. The log check asks for the shared
    // message only.
    EXPECT_EQ(0, zell_resolve_host(nullptr, &address));
    EXPECT_EQ(0, zell_resolve_host("1.2.3.4", nullptr));
    EXPECT_TRUE(log.contains("Error in zell_resolve_host(), NULL argument."));
}
