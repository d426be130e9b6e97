#include "zell_hash.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(ZellHash, KnownValues)
{
    EXPECT_EQ(0x1AAD0981u, zell_hash_string(""));
    EXPECT_EQ(0x4AF578A2u, zell_hash_string("abc"));
    EXPECT_EQ(0xC6B3FF46u, zell_hash_bytes("", 0));
    EXPECT_EQ(0xC6B3FF46u, zell_hash_bytes(nullptr, 0));
}

TEST(ZellHash, BytesAreTakenUnsignedAndLengthIsMixedIn)
{
    // A high byte must not be sign-extended, and texts differing only in
    // length-related ways must differ.
    EXPECT_NE(zell_hash_string("\xff"), zell_hash_string("\x7f"));
    EXPECT_NE(zell_hash_string("abc"), zell_hash_bytes("abc", 3));
    EXPECT_NE(zell_hash_bytes("a\0b", 3), zell_hash_bytes("a\0c", 3));
    const char *names[] = {"update_manifest.lst", "skiff_v3", "x"};
    for (const char *name : names)
        EXPECT_EQ(zell_hash_string(name), zell_hash_string(std::string(name).c_str()));
}
