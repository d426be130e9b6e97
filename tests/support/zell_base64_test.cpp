/*
 * Checks the base64 helpers against known vectors: encoding appends to a zell_fixed_string,
 * decoding fills a raw buffer or appends text, and each reports null input or lack of room through
 * its return value.
 */
#include <gtest/gtest.h>

#include <string>

#include "zell_base64.h"
#include "zell_fixed_string.h"

TEST(Base64, EncodesByTheStandardAlphabet)
{
    struct {
        std::string bytes;
        const char *encoded;
    } rows[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foobar", "Zm9vYmFy" },
        { "user:pass", "dXNlcjpwYXNz" },
        { std::string("\xfb\xff\xbf", 3), "+/+/" },
        { std::string("\0\0", 2), "AAA=" },
    };
    for (auto &row : rows) {
        zell_fixed_string out("x");
        // Encoding appends after the existing "x", so the prefix must survive.
        EXPECT_EQ(zell_base64_encode(&out, row.bytes.data(), (int)row.bytes.size()), 1);
        EXPECT_EQ(std::string(out.text), std::string("x") + row.encoded);
        // encode_text takes a C string, so rows that hold zero bytes are left out.
        if (row.bytes.find('\0') == std::string::npos) {
            zell_fixed_string text_out;
            EXPECT_EQ(zell_base64_encode_text(&text_out, row.bytes.c_str()), 1);
            EXPECT_STREQ(text_out.text, row.encoded);
        }
        unsigned char buffer[16] = { 0 };
        int decoded = zell_base64_decode(buffer, sizeof buffer, row.encoded);
        EXPECT_EQ(std::string((char *)buffer, decoded), row.bytes) << row.encoded;
    }
}

TEST(Base64, DecodeNeedsRoomForEveryByte)
{
    unsigned char buffer[4];
    // "Zm9v" yields three bytes; with room for two the whole decode returns 0 rather than a
    // partial count.
    EXPECT_EQ(zell_base64_decode(buffer, 2, "Zm9v"), 0);
    EXPECT_EQ(zell_base64_decode(buffer, 3, "Zm9v"), 3);
    EXPECT_EQ(zell_base64_decode(buffer, 3, "Zm9vZ"), 0);
    // Padding makes "Zg==" a single byte, so one byte of room is enough.
    EXPECT_EQ(zell_base64_decode(buffer, 1, "Zg=="), 1);
    EXPECT_EQ(zell_base64_decode(buffer, 4, "=Zm9v"), 0);
    EXPECT_EQ(zell_base64_decode(buffer, 4, ""), 0);
    EXPECT_EQ(zell_base64_decode(buffer, 0, "Zm9v"), 0);
    EXPECT_EQ(zell_base64_decode(buffer, 4, nullptr), 0);
    // Characters outside the alphabet count as "A".
    ASSERT_EQ(zell_base64_decode(buffer, 4, "Z!!v"), 3);
    // Traced: 'Z' is 25, both '!' count as 0 and 'v' is 47, so the 24 bits split into 25 * 4 =
    // 0x64, then 0, then 47 = 0x2f.
    EXPECT_EQ(buffer[0], 0x64);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(buffer[2], 0x2f);
}

TEST(Base64, DecodeTextAppends)
{
    zell_fixed_string out("> ");
    EXPECT_EQ(zell_base64_decode_text(&out, "dXNlcjpwYXNz"), 1);
    EXPECT_STREQ(out.text, "> user:pass");
    // Text starting with '=' decodes to nothing, yet the call returns 1; only null input returns
    // 0.
    EXPECT_EQ(zell_base64_decode_text(&out, "=Zm9v"), 1);
    EXPECT_STREQ(out.text, "> user:pass");
    EXPECT_EQ(zell_base64_decode_text(&out, nullptr), 0);
}

TEST(Base64, StopsAtTheFixedStringLimit)
{
    struct {
        int prefill;
        int result;
        int length;
    } rows[] = {
        { 5990, 1, 5998 },  // eight characters fit and leave room
        { 5991, 0, 5999 },  // the last one fills the buffer
        { 5996, 0, 5999 },  // the rest is dropped
    };
    // The string holds at most 5999 characters: 5990 + 8 = 5998 succeeds, 5991 + 8 reaches the
    // limit and returns 0, and after 5996 only three characters fit.
    for (auto &row : rows) {
        zell_fixed_string out(std::string(row.prefill, 'p').c_str());
        EXPECT_EQ(zell_base64_encode_text(&out, "foobar"), row.result) << row.prefill;
        EXPECT_EQ(out.length, row.length) << row.prefill;
        EXPECT_EQ(std::string(out.text).substr(row.prefill), std::string("Zm9vYmFy").substr(0, row.length - row.prefill));
    }
    struct {
        int prefill;
        int result;
        const char *kept;
    } decode_rows[] = {
        { 5992, 1, "foobar" },
        { 5993, 0, "foobar" },
        { 5996, 0, "foo" },
    };
    // Decoding stops at the same limit: six bytes after 5993 reach 5999 and return 0, and after
    // 5996 only "foo" fits.
    for (auto &row : decode_rows) {
        zell_fixed_string out(std::string(row.prefill, 'p').c_str());
        EXPECT_EQ(zell_base64_decode_text(&out, "Zm9vYmFy"), row.result) << row.prefill;
        EXPECT_EQ(std::string(out.text).substr(row.prefill), row.kept) << row.prefill;
    }
    zell_fixed_string full(std::string(5999, 'p').c_str());
    // A full string refuses even an empty encode, while one with room accepts it.
    EXPECT_EQ(zell_base64_encode(&full, "a", 0), 0);
    zell_fixed_string roomy;
    EXPECT_EQ(zell_base64_encode(&roomy, "a", 0), 1);
    EXPECT_EQ(zell_base64_encode(&roomy, nullptr, 3), 0);
    EXPECT_EQ(zell_base64_encode(nullptr, "a", 1), 0);
}
