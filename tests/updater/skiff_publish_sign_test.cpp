// The publisher's --sign: what it signs verifies with the stock minisign
// tool and reads back with the launcher's reader; a key it cannot use
// publishes nothing.

#include <gtest/gtest.h>
#include <libgen.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ovu_signed_manifest.h"
#include "skiff_log_capture.h"

#ifndef SKIFF_TEST_KEYS_DIR
#error "SKIFF_TEST_KEYS_DIR names the test keys; the build defines it."
#endif

namespace {

// The build supplies this directory. The tests read trusted, rotated and untrusted key files from
// it.
const std::string keys_dir = SKIFF_TEST_KEYS_DIR;
const char manifest_name[] = "manifest_linux64_executables.txt.gz";

// Finds the tools directory next to the directory of the running test binary, resolved through
// /proc/self/exe.
std::string tools_dir()
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator, so one byte is kept free for it. On failure the string is
    // empty, and dirname then gives ".".
    self[length > 0 ? length : 0] = '\0';
    return std::string(dirname(self)) + "/../tools";
}

// Any kind of file counts, not only regular files.
bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Each test gets its own temporary build and server trees. SetUp puts one build, skiff_v1, in the
// build tree so that a publication has something to publish.
class PublishSign : public ::testing::Test {
public:
    skiff_temp_dir dir;
    std::string builds = dir.file("builds");
    std::string server = dir.file("server");
    std::string manifest = server + "/downloads/skiff_v3/" + manifest_name;
    std::string output;

    void SetUp() override
    {
        ASSERT_EQ(mkdir(builds.c_str(), 0700), 0);
        skiff_write_file(builds + "/skiff_v1", "#!/bin/sh\necho v1\n");
    }

    // The publisher's exit status; its output lands in `output`.
    int publish(const std::string &options, const std::string &environment = "")
    {
        // The build and server trees always come last, single-quoted, after the options.
        return publisher(options + " '" + builds + "' '" + server + "'", environment);
    }

    int publisher(const std::string &arguments, const std::string &environment = "")
    {
        std::string out = dir.file("publish.out");
        // Assignments in environment prefix the command, so they reach only the publisher. Input
        // from /dev/null makes any prompt read end of file at once. Both output streams go to one
        // file, which is read back into output.
        std::string command = environment + " '" + tools_dir() + "/skiff_publish' " + arguments +
                              " </dev/null >'" + out + "' 2>&1";
        int status = system(command.c_str());
        output = skiff_read_file(out);
        // -1 stands for a publisher killed by a signal rather than one that exited.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // minisign -V with the public key of name; 0 when the signature holds.
    int minisign_verify(const std::string &public_key_file)
    {
        // Without -x, minisign looks for the signature at the manifest path plus ".minisig", where
        // the publisher writes it.
        std::string command = "minisign -V -q -p '" + public_key_file + "' -m '" + manifest + "' >/dev/null 2>&1";
        return system(command.c_str());
    }

    // Copies only the first two lines, up to and including the second newline, into a file of its
    // own. Those are the comment line and key line of one minisign public key.
    std::string first_key_of(const std::string &name)
    {
        std::string text = skiff_read_file(keys_dir + "/" + name + ".pub");
        size_t second_line_end = text.find('\n', text.find('\n') + 1);
        std::string path = dir.file(name + "-first.pub");
        skiff_write_file(path, text.substr(0, second_line_end + 1));
        return path;
    }

    // Reads the signature beside the manifest with the launcher's own reader. It must be a
    // prehashed signature whose trusted comment parses into version, expiry and size.
    ovu_trusted_comment read_comment()
    {
        std::string text = skiff_read_file(manifest + ".minisig");
        ovu_signature signature;
        // Zero fields are what the caller sees if either parse fails, since the EXPECTs record the
        // failure without returning early.
        ovu_trusted_comment comment = {0, 0, 0};
        EXPECT_EQ(ovu_read_signature(text.data(), (int32_t)text.size(), &signature), 1) << text;
        EXPECT_EQ(signature.prehashed, 1);
        EXPECT_EQ(ovu_parse_trusted_comment(signature.trusted_comment, &comment), 1) << signature.trusted_comment;
        return comment;
    }
};

TEST_F(PublishSign, SignatureVerifiesWithMinisignAndCarriesVersionExpiryAndSize)
{
    ASSERT_EQ(publish("--sign '" + keys_dir + "/trusted.key' --version 42 --expires-days 3"), 0) << output;
    EXPECT_EQ(minisign_verify(first_key_of("trusted")), 0);
    // A key pair other than the signer's must not verify the same manifest.
    EXPECT_NE(minisign_verify(keys_dir + "/untrusted.pub"), 0);
    ovu_trusted_comment comment = read_comment();
    EXPECT_EQ(comment.version, 42u);
    // The size in the comment is the size of the compressed manifest file as published.
    EXPECT_EQ(comment.size, (int64_t)skiff_read_file(manifest).size());
    // 3 * 86400 is 259200 seconds. The clock is read after publishing, so the expiry can be at
    // most this value and at least 60 seconds less.
    int64_t expected_expiry = (int64_t)time(nullptr) + 3 * 86400;
    EXPECT_LE(comment.expires, expected_expiry);
    EXPECT_GE(comment.expires, expected_expiry - 60);
    // The signature must not leave a temporary file beside it.
    EXPECT_FALSE(exists(manifest + ".minisig.tmp"));
}

// Without --version, the version is the clock at signing, so it lies between the times read before
// and after the run. Expiry is 30 days, 2592000 seconds, after that.
TEST_F(PublishSign, DefaultsAreTheClockAndThirtyDays)
{
    int64_t before = (int64_t)time(nullptr);
    ASSERT_EQ(publish("--sign '" + keys_dir + "/rotated.key'"), 0) << output;
    int64_t after = (int64_t)time(nullptr);
    ovu_trusted_comment comment = read_comment();
    EXPECT_GE((int64_t)comment.version, before);
    EXPECT_LE((int64_t)comment.version, after);
    EXPECT_GE(comment.expires, before + 30 * 86400);
    EXPECT_LE(comment.expires, after + 30 * 86400);
}

// minisign's encrypted keys: scrypt with the key's own limits, then the
// password must give back the key's public half.
TEST_F(PublishSign, EncryptedKeyTakesItsPasswordAndAWrongOnePublishesNothing)
{
    std::string key = dir.file("encrypted.key");
    std::string public_key = dir.file("encrypted.pub");
    // minisign -G asks for the password and then asks again to confirm it, so printf feeds it
    // twice.
    std::string command = "printf 'right horse\\nright horse\\n' | minisign -G -p '" + public_key + "' -s '" + key +
                          "' >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);

    // A wrong password fails with status 1 and publishes no manifest.
    EXPECT_EQ(publish("--sign '" + key + "'", "SKIFF_SIGN_PASSWORD='wrong horse'"), 1) << output;
    EXPECT_NE(output.find("wrong password"), std::string::npos) << output;
    EXPECT_FALSE(exists(manifest));
    // With no password in the environment, the error names the variable to set.
    EXPECT_EQ(publish("--sign '" + key + "'"), 1) << output;
    EXPECT_NE(output.find("SKIFF_SIGN_PASSWORD"), std::string::npos) << output;
    EXPECT_FALSE(exists(manifest));

    ASSERT_EQ(publish("--sign '" + key + "'", "SKIFF_SIGN_PASSWORD='right horse'"), 0) << output;
    EXPECT_EQ(minisign_verify(public_key), 0);
}

// Status 2 marks usage errors: --sign without a key, a version of 0, 2^63 (one past the largest
// int64), trailing junk, a zero or negative expiry, and --version without --sign. Status 1 marks a
// key that cannot be used: a public key given as the secret one, or a missing file. No case leaves
// a manifest.
TEST_F(PublishSign, BadOptionsAreUsageErrors)
{
    struct option_case {
        std::string options;
        int status;
    } cases[] = {
        {"--sign", 2},
        {"--sign '" + keys_dir + "/trusted.key' --version 0", 2},
        {"--sign '" + keys_dir + "/trusted.key' --version 9223372036854775808", 2},
        {"--sign '" + keys_dir + "/trusted.key' --version 12x", 2},
        {"--sign '" + keys_dir + "/trusted.key' --expires-days 0", 2},
        {"--sign '" + keys_dir + "/trusted.key' --expires-days -1", 2},
        {"--version 5", 2},
        {"--sign '" + keys_dir + "/trusted.pub'", 1},
        {"--sign '" + dir.file("missing.key") + "'", 1},
    };
    for (const option_case &c : cases) {
        EXPECT_EQ(publish(c.options), c.status) << c.options << "\n" << output;
        EXPECT_FALSE(exists(manifest)) << c.options;
    }
}

// publication builds the server tree. keys, when not empty, is passed to verify as --keys. The
// verify run must exit with status and print said.
struct verify_case {
    const char *what;
    std::function<void(PublishSign *)> publication;
    std::string keys;
    int status;
    const char *said;
};

TEST_F(PublishSign, VerifyChecksTheSignatureBesideTheManifest)
{
    // Builds a case step that publishes signed with the named key and version 42.
    auto signed_by = [](const std::string &key) {
        return [key](PublishSign *t) { ASSERT_EQ(t->publish("--sign '" + keys_dir + "/" + key + ".key' --version 42"),
                                                 0) << t->output; };
    };
    // Publishes unsigned, then signs with the stock minisign and a trusted comment of the caller's
    // choosing. This produces comments the publisher itself never writes.
    auto minisigned = [](const std::string &comment) {
        return [comment](PublishSign *t) {
            ASSERT_EQ(t->publish(""), 0) << t->output;
            std::string command = "minisign -S -q -s '" + keys_dir + "/trusted.key' -m '" + t->manifest + "' -t '" +
                                  comment + "' </dev/null";
            ASSERT_EQ(system(command.c_str()), 0);
        };
    };
    const std::string trusted = keys_dir + "/trusted.pub";
    const verify_case cases[] = {
        {"signed, checked with the keys", signed_by("trusted"), trusted, 0, "signature holds, version 42"},
        {"signed, no keys given", signed_by("rotated"), "", 0, "not checked against a key"},
        {"signed by another key", signed_by("untrusted"), trusted, 1, "signed by a key not in"},
        {"unsigned, no keys given", [](PublishSign *t) { ASSERT_EQ(t->publish(""), 0); }, "", 0, "verified 1 file"},
        {"unsigned, keys given", [](PublishSign *t) { ASSERT_EQ(t->publish(""), 0); }, trusted, 1, "cannot read"},
        {"manifest published again after signing",
         [](PublishSign *t) {
             // Signs one publication, then publishes again unsigned with a new build. The
             // signature left behind no longer matches the manifest.
             ASSERT_EQ(t->publish("--sign '" + keys_dir + "/trusted.key'"), 0);
             skiff_write_file(t->builds + "/skiff_v2", "#!/bin/sh\necho v2\n");
             ASSERT_EQ(t->publish(""), 0);
         },
         "", 1, "signs"},
        {"expired", minisigned("skiff-manifest version=5 expires=1000000000 size=1"), "", 1,
         "expired on 2001-09-09T01:46:40Z"},
        {"not a publication's comment", minisigned("timestamp:1000000000"), trusted, 1, "trusted comment is not"},
    };
    for (const verify_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the server tree and the extra build before each case, so a case never sees an
        // earlier case's tree.
        ASSERT_EQ(system(("rm -rf '" + server + "' '" + builds + "/skiff_v2'").c_str()), 0);
        c.publication(this);
        std::string keys = c.keys.empty() ? "" : "--keys '" + c.keys + "' ";
        EXPECT_EQ(publisher("verify " + keys + "'" + server + "'"), c.status) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
    // --keys belongs to verify; given to a publication it is a usage error.
    EXPECT_EQ(publish("--keys '" + trusted + "'"), 2) << output;
}

} // namespace
