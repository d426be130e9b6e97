// Reading minisign's public keys and signatures, the trusted comment, and the
// checks of a signed manifest, against signatures made by the stock minisign
// tool with the test keys in tests/keys.

#include "ovu_signed_manifest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "skiff_log_capture.h"

#ifndef SKIFF_TEST_KEYS_DIR
#error "SKIFF_TEST_KEYS_DIR names the test keys; the build defines it."
#endif

namespace {

// The build supplies the directory holding the minisign test key pairs named trusted, rotated and
// untrusted.
const std::string keys_dir = SKIFF_TEST_KEYS_DIR;

// Builds a trusted comment the parser accepts: version 7, then expires and size in that order, one
// space apart. The default size of 0 suits tests that never check the data length.
std::string good_comment(int64_t expires = 4102444800, size_t size = 0)
{
    return "skiff-manifest version=7 expires=" + std::to_string(expires) + " size=" + std::to_string(size);
}

// Signs data with minisign and a test key; the signature file's text.
std::string minisign_sign(const skiff_temp_dir &dir, const std::string &data, const std::string &key,
                          const std::string &comment, bool legacy = false)
{
    // Every call reuses the same two files in dir, so each signature overwrites the previous one.
    std::string message = dir.file("message");
    std::string signature = dir.file("message.minisig");
    skiff_write_file(message, data);
    // -S signs, -q silences output, -t sets the trusted comment and -l asks for the legacy,
    // non-prehashed form. Stdin comes from /dev/null so minisign cannot wait on the terminal.
    // Paths and comment are wrapped in single quotes, so none of them may contain one.
    std::string command = "minisign -S -q -s '" + keys_dir + "/" + key + ".key' -m '" + message + "' -x '" +
                          signature + "' -t '" + comment + "'" + (legacy ? " -l" : "") + " </dev/null";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return skiff_read_file(signature);
}

ovu_update_keys trusted_keys()
{
    ovu_update_keys keys;
    // trusted.pub holds two keys, which is why signatures by both the trusted and the rotated key
    // are accepted later.
    EXPECT_EQ(ovu_read_public_keys(skiff_read_file(keys_dir + "/trusted.pub").c_str(), &keys), 2);
    return keys;
}

std::vector<std::string> lines_of(const std::string &text)
{
    // Splits on line feeds without keeping them. A final line feed adds no empty line, but a blank
    // line inside the text becomes an empty string, and a CR stays at the end of its line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string> &lines, const std::string &end = "\n")
{
    // Appends end after every line, the last included, which is how the cases rebuild a file with
    // parts dropped or changed.
    std::string text;
    for (const std::string &line : lines)
        text += line + end;
    return text;
}

std::string base64(const std::string &bytes)
{
    // EVP_EncodeBlock writes padded output plus a NUL, so n bytes need at most 4*(n/3+1)+1. A
    // 74-byte record gets 101 bytes and encodes to 100 characters.
    std::vector<unsigned char> out(4 * (bytes.size() / 3 + 1) + 1);
    int length = EVP_EncodeBlock(out.data(), (const unsigned char *)bytes.data(), (int)bytes.size());
    return std::string((const char *)out.data(), (size_t)length);
}

std::string unbase64(const std::string &text)
{
    std::vector<unsigned char> out(text.size());
    int length = EVP_DecodeBlock(out.data(), (const unsigned char *)text.data(), (int)text.size());
    // EVP_DecodeBlock counts padded positions as output bytes, so one byte is dropped per trailing
    // '='. The 100-character record text has one '=', decodes to 75 bytes and is trimmed to 74.
    size_t padding = text.size() - text.find_last_not_of('=') - 1;
    return std::string((const char *)out.data(), (size_t)length - padding);
}

int read_signature(const std::string &text, ovu_signature *signature)
{
    return ovu_read_signature(text.data(), (int32_t)text.size(), signature);
}

class SignedManifest : public ::testing::Test {
protected:
    skiff_temp_dir dir;
    // Each test gets its own temporary directory and a fresh copy of the two trusted keys.
    ovu_update_keys keys = trusted_keys();
    std::string data = "the compressed manifest, byte for byte\n";
};

TEST_F(SignedManifest, ReaderTakesWellFormedFilesAndRefusesBrokenOnes)
{
    const std::string comment = good_comment();
    const std::string prehashed = minisign_sign(dir, data, "trusted", comment);
    // A minisign signature file has four lines: the untrusted comment, the base64 signature
    // record, the trusted comment and the base64 global signature.
    const std::vector<std::string> lines = lines_of(prehashed);
    ASSERT_EQ(lines.size(), 4u);
    std::string record = unbase64(lines[1]);
    // The record is two algorithm bytes, an eight-byte key id and a 64-byte signature, 74 bytes in
    // all.
    ASSERT_EQ(record.size(), 74u);
    std::string wrong_algorithm = record;
    // Replacing the second algorithm byte gives a name that is neither the prehashed nor the
    // legacy form.
    wrong_algorithm[1] = 'x';

    // The accepted cases allow CR LF ends, a missing final line feed, trailing blank lines and
    // extra comment fields. The refused cases drop a line, add text, damage the base64, change a
    // decoded length by one byte, or make the file longer than 4096 bytes.
    struct reader_case {
        const char *what;
        std::string text;
        int accepted;
    } cases[] = {
        {"as minisign wrote it", prehashed, 1},
        {"legacy form", minisign_sign(dir, data, "trusted", comment, true), 1},
        {"CR LF line ends", joined(lines, "\r\n"), 1},
        {"no line feed after the last line", joined(lines).substr(0, joined(lines).size() - 1), 1},
        {"blank lines after the last line", joined(lines) + "\n\n", 1},
        {"trusted comment with extra fields", minisign_sign(dir, data, "trusted", comment + " channel=beta"), 1},
        {"no global signature line", joined({lines[0], lines[1], lines[2]}), 0},
        {"no trusted comment line", joined({lines[0], lines[1], lines[3]}), 0},
        {"no untrusted comment line", joined({lines[1], lines[2], lines[3]}), 0},
        {"text after the signature", joined(lines) + "more\n", 0},
        {"trusted comment prefix without its space", joined({lines[0], lines[1], "trusted comment:" + comment,
                                                             lines[3]}), 0},
        {"bad base64 character", joined({lines[0], "*" + lines[1].substr(1), lines[2], lines[3]}), 0},
        {"base64 padding in the middle", joined({lines[0], lines[1].substr(0, 40) + "=" + lines[1].substr(41),
                                                 lines[2], lines[3]}), 0},
        {"signature record one byte short", joined({lines[0], base64(record.substr(0, 73)), lines[2], lines[3]}), 0},
        {"signature record one byte long", joined({lines[0], base64(record + "x"), lines[2], lines[3]}), 0},
        {"global signature one byte short", joined({lines[0], lines[1], lines[2],
                                                    base64(unbase64(lines[3]).substr(0, 63))}), 0},
        {"unknown algorithm", joined({lines[0], base64(wrong_algorithm), lines[2], lines[3]}), 0},
        {"empty file", "", 0},
        {"longer than 4096 bytes", joined({lines[0] + std::string(4096, 'x'), lines[1], lines[2], lines[3]}), 0},
    };
    for (const reader_case &c : cases) {
        ovu_signature signature;
        EXPECT_EQ(read_signature(c.text, &signature), c.accepted) << c.what;
        if (c.accepted) {
            // rfind(comment, 0) == 0 checks that the read trusted comment starts with the expected
            // one, so the case with " channel=beta" appended still matches.
            EXPECT_EQ(std::string(signature.trusted_comment).rfind(comment, 0), 0u) << c.what;
        }
    }
}

TEST_F(SignedManifest, ReaderKnowsTheTwoForms)
{
    ovu_signature signature;
    ASSERT_EQ(read_signature(minisign_sign(dir, data, "trusted", good_comment()), &signature), 1);
    // The default minisign signature is prehashed and -l gives the legacy form. The same
    // ovu_signature is overwritten by the second read.
    EXPECT_EQ(signature.prehashed, 1);
    ASSERT_EQ(read_signature(minisign_sign(dir, data, "trusted", good_comment(), true), &signature), 1);
    EXPECT_EQ(signature.prehashed, 0);
}

TEST_F(SignedManifest, TrustedCommentFields)
{
    // Version, expires and size must come first, in that order and one space apart. Further
    // key=value fields may follow, even with '=' in a value, but a trailing space, a bare word or
    // an empty key is refused. Version is a positive decimal without leading zeros that fits in
    // int64_t: 9223372036854775807 passes and one more fails. Minisign's own default trusted
    // comment is refused.
    struct comment_case {
        const char *text;
        int accepted;
        uint64_t version;
        int64_t expires;
        int64_t size;
    } cases[] = {
        {"skiff-manifest version=3 expires=1800000000 size=120", 1, 3, 1800000000, 120},
        {"skiff-manifest version=3 expires=1800000000 size=120 channel=beta note=x=y", 1, 3, 1800000000, 120},
        {"skiff-manifest version=9223372036854775807 expires=0 size=0", 1, 9223372036854775807ull, 0, 0},
        {"skiff-manifest version=9223372036854775808 expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version=0 expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version=03 expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version=-3 expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1 size=67108865", 0, 0, 0, 0},
        {"skiff-manifest version=3  expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version=3 size=1 expires=1", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1 size=1 ", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1 size=1x", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1 size=1 =x", 0, 0, 0, 0},
        {"skiff-manifest version=3 expires=1 size=1 flag", 0, 0, 0, 0},
        {"skiff-manifests version=3 expires=1 size=1", 0, 0, 0, 0},
        {"skiff-manifest version= expires=1 size=1", 0, 0, 0, 0},
        {"timestamp:1800000000\tfile:manifest", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const comment_case &c : cases) {
        // Zeroed first; the fields are compared only when the comment is accepted.
        ovu_trusted_comment comment = {0, 0, 0};
        EXPECT_EQ(ovu_parse_trusted_comment(c.text, &comment), c.accepted) << c.text;
        if (!c.accepted)
            continue;
        EXPECT_EQ(comment.version, c.version) << c.text;
        EXPECT_EQ(comment.expires, c.expires) << c.text;
        EXPECT_EQ(comment.size, c.size) << c.text;
    }
}

TEST_F(SignedManifest, ChecksInTheirOrder)
{
    const int64_t now = 1800000000;
    std::string tampered_comment = minisign_sign(dir, data, "trusted", good_comment(now));
    // The replacement has the same length and comes after signing, so the file stays well formed
    // and only the global signature check can catch the change.
    tampered_comment.replace(tampered_comment.find("version=7"), 9, "version=8");

    // accepted_version 0 means nothing has been accepted yet. An equal version is accepted and a
    // lower one refused; expires equal to now still passes, while now - 1 has expired.
    struct check_case {
        const char *what;
        std::string text;
        uint64_t accepted_version;
        ovu_signature_status status;
    } cases[] = {
        {"good", minisign_sign(dir, data, "trusted", good_comment(now + 86400)), 0, OVU_SIGNATURE_ACCEPTED},
        {"second trusted key", minisign_sign(dir, data, "rotated", good_comment(now)), 0, OVU_SIGNATURE_ACCEPTED},
        {"legacy form", minisign_sign(dir, data, "trusted", good_comment(now), true), 0, OVU_SIGNATURE_ACCEPTED},
        {"expiring this very second", minisign_sign(dir, data, "trusted", good_comment(now)), 0,
         OVU_SIGNATURE_ACCEPTED},
        {"the accepted version again", minisign_sign(dir, data, "trusted", good_comment(now)), 7,
         OVU_SIGNATURE_ACCEPTED},
        {"untrusted key", minisign_sign(dir, data, "untrusted", good_comment(now)), 0, OVU_SIGNATURE_UNTRUSTED_KEY},
        {"trusted comment changed after signing", tampered_comment, 0, OVU_SIGNATURE_INVALID},
        {"malformed trusted comment", minisign_sign(dir, data, "trusted", "skiff-manifest version=7"), 0,
         OVU_SIGNATURE_MALFORMED_COMMENT},
        {"expired a second ago", minisign_sign(dir, data, "trusted", good_comment(now - 1)), 0,
         OVU_SIGNATURE_EXPIRED},
        {"older than the accepted version", minisign_sign(dir, data, "trusted", good_comment(now)), 8,
         OVU_SIGNATURE_OLDER_VERSION},
    };
    for (const check_case &c : cases) {
        ovu_signature signature;
        // Every case reads as well formed, so each failure comes from ovu_check_signature itself.
        ASSERT_EQ(read_signature(c.text, &signature), 1) << c.what;
        ovu_trusted_comment comment;
        EXPECT_EQ(ovu_check_signature(&signature, &keys, now, c.accepted_version, &comment), c.status) << c.what;
    }
}

TEST_F(SignedManifest, DataMustBeExactlyWhatWasSigned)
{
    // Flipping the low bit of the sixth byte changes the data but not its length.
    std::string changed = data;
    changed[5] ^= 1;
    struct data_case {
        const char *what;
        std::string received;
        int update_result;
        int finished;
    } cases[] = {
        {"the signed bytes", data, 1, 1},
        {"one byte changed", changed, 1, 0},
        {"one byte missing", data.substr(1), 1, 0},
        {"one byte more", data + "x", 0, 0},
        {"nothing", "", 1, 0},
    };
    for (bool legacy : {false, true}) {
        // The trusted comment carries the exact data size, and the prehashed and legacy forms must
        // both reject the same changes.
        std::string text = minisign_sign(dir, data, "trusted", good_comment(4102444800, data.size()), legacy);
        ovu_signature signature;
        ASSERT_EQ(read_signature(text, &signature), 1);
        // The key that checks the data is looked up by the key id stored in the signature.
        const ovu_public_key *key = ovu_find_update_key(&keys, signature.key_id);
        ASSERT_NE(key, nullptr);
        for (const data_case &c : cases) {
            ovu_signed_data_check check;
            // init gets the expected length. The 39-byte data arrives as five pieces of 7 and one
            // of 4. In the 40-byte case the last piece of 5 passes that length, so update returns
            // 0 and the loop stops feeding.
            ASSERT_EQ(check.init(&signature, key, (int64_t)data.size()), 1);
            // In pieces of 7, as a network would hand them over.
            int result = 1;
            for (size_t at = 0; at < c.received.size() && result; at += 7)
                result = check.update(c.received.data() + at, (int32_t)c.received.substr(at, 7).size());
            EXPECT_EQ(result, c.update_result) << c.what << (legacy ? " (legacy)" : "");
            // Short, changed or empty data passes every update but fails finish, so only finish
            // tells whether the bytes match.
            EXPECT_EQ(check.finish(), c.finished) << c.what << (legacy ? " (legacy)" : "");
        }
    }
}

TEST_F(SignedManifest, PublicKeyFiles)
{
    std::string one = skiff_read_file(keys_dir + "/untrusted.pub");
    // A public key file has two lines: the untrusted comment and the base64 key record. The record
    // holds two algorithm bytes, an eight-byte key id and a 32-byte Ed25519 key, 42 bytes in all.
    std::vector<std::string> lines = lines_of(one);
    ASSERT_EQ(lines.size(), 2u);
    std::string record = unbase64(lines[1]);
    std::string wrong_algorithm = record;
    wrong_algorithm[0] = 'X';
    // Seventeen copies of a valid file are built to exceed how many keys one read may take.
    std::string seventeen;
    for (int i = 0; i < 17; i++)
        seventeen += one;

    struct key_case {
        const char *what;
        std::string text;
        int32_t count;
    } cases[] = {
        {"one key", one, 1},
        {"two files concatenated", skiff_read_file(keys_dir + "/trusted.pub"), 2},
        {"blank line between keys, CR LF ends", joined(lines, "\r\n") + "\r\n" + joined(lines, "\r\n"), 2},
        {"no line feed at the end", one.substr(0, one.size() - 1), 1},
        {"key line missing", lines[0] + "\n", 0},
        {"comment line missing", lines[1] + "\n", 0},
        {"key one byte short", joined({lines[0], base64(record.substr(0, 41))}), 0},
        {"not an Ed25519 key", joined({lines[0], base64(wrong_algorithm)}), 0},
        {"seventeen keys", seventeen, 0},
        {"empty", "", 0},
    };
    for (const key_case &c : cases) {
        ovu_update_keys read;
        // The count is the number of keys read; each broken text here gives 0 for the whole read
        // rather than the keys before the damage.
        EXPECT_EQ(ovu_read_public_keys(c.text.c_str(), &read), c.count) << c.what;
    }
}

TEST(SignedManifestTime, ExpiryIsWrittenInUtc)
{
    char text[64];
    // The expected text fixes the format: the date, a T, the time and a Z for UTC.
    ovu_format_utc_time(1799798400, text, sizeof text);
    EXPECT_STREQ(text, "2027-01-13T00:00:00Z");
}

} // namespace
