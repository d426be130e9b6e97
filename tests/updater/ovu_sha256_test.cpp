// The streaming SHA-256 that checks a download as it arrives.

#include "ovu_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds data to one ovu_sha256 in pieces of the given size and returns the hex digest. The last
// piece is whatever is left: 1000000 bytes in pieces of 8192 make 122 full updates and a final one
// of 576 bytes.
std::string hash_in_pieces(const std::string &data, size_t piece)
{
    ovu_sha256 hash;
    EXPECT_EQ(hash.init(), 1);
    for (size_t at = 0; at < data.size(); at += piece)
        EXPECT_EQ(hash.update(data.data() + at, (int32_t)data.substr(at, piece).size()), 1);
    // The extra byte holds the terminator that lets the array convert to std::string on return.
    char hex[OVU_SHA256_HEX_LENGTH + 1];
    EXPECT_EQ(hash.finish_hex(hex), 1);
    return hex;
}

TEST(Sha256, KnownDigestsWhateverThePieces)
{
    const std::string million_a(1000000, 'a');
    struct digest_case {
        std::string data;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const digest_case &c : cases) {
        // Pieces of 1 and 7 split the input across block boundaries at odd places, while 1000000
        // hands each input over in one update; empty input makes no update at all.
        for (size_t piece : {1, 7, 8192, 1000000})
            EXPECT_EQ(hash_in_pieces(c.data, piece), c.digest) << c.data.size() << " bytes in pieces of " << piece;
    }
}

TEST(Sha256, FinishWithoutInitFails)
{
    ovu_sha256 hash;
    char hex[OVU_SHA256_HEX_LENGTH + 1];
    // Without init, both update and finish_hex report failure with 0.
    EXPECT_EQ(hash.update("x", 1), 0);
    EXPECT_EQ(hash.finish_hex(hex), 0);
}

TEST(Sha256, HashFieldMustBeSixtyFourLowercaseHexDigits)
{
    const std::string good = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct field_case {
        std::string text;
        int accepted;
    } cases[] = {
        {good, 1},
        {good.substr(1), 0},
        {good + "0", 0},
        {"BA" + good.substr(2), 0},
        {"g" + good.substr(1), 0},
        {good.substr(0, 63) + " ", 0},
        {"", 0},
    };
    // Only exactly 64 lowercase hex digits pass. One digit short, one long, an uppercase or
    // non-hex character, a trailing space, empty text and null are all refused.
    for (const field_case &c : cases)
        EXPECT_EQ(ovu_is_sha256_hex(c.text.c_str()), c.accepted) << c.text;
    EXPECT_EQ(ovu_is_sha256_hex(nullptr), 0);
}

} // namespace
