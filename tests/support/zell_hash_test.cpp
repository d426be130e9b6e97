#include "zell_hash.h"

#include <gtest/gtest.h>

#include <string>

// Values worked out apart from this code, from the mixing rule alone. They
// index the manifest, so any drift (sign-extended bytes, a length byte mixed
// in the wrong order, a missing finish step) must show.
TEST(ZellHash, KnownValues)
{
    static const struct {
        std::string bytes;
        uint32_t string_hash;
        uint32_t bytes_hash;
    } rows[] = {
        {"", 0x1AAD0981u, 0xC6B3FF46u},
        {"abc", 0x4AF578A2u, 0x98E230CCu},
        {"\xff", 0x7286ACF8u, 0x721FA410u},
        {"\x7f", 0x4605DDB4u, 0x4D59DAB1u},
        {"update_manifest.lst", 0x21F446ADu, 0xCDF9F507u},
        // Longer than 255 bytes: the second length byte is mixed in.
        {std::string(300, 'x'), 0xFAB3D87Cu, 0x5DE7473Cu},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.bytes.substr(0, 20));
        EXPECT_EQ(row.string_hash, zell_hash_string(row.bytes.c_str()));
        EXPECT_EQ(row.bytes_hash, zell_hash_bytes(row.bytes.data(), row.bytes.size()));
    }
    // The byte hash goes past a NUL that would end the text.
    EXPECT_EQ(0x9752A030u, zell_hash_bytes("a\0b", 3));
    EXPECT_EQ(0xC6B3FF46u, zell_hash_bytes(nullptr, 0));
}
