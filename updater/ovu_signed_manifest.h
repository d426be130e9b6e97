#ifndef OVU_SIGNED_MANIFEST_H
#define OVU_SIGNED_MANIFEST_H

#include <openssl/evp.h>
#include <stdint.h>

// minisign's formats, read strictly, and the checks of a signed remote
// manifest: the signature over the compressed manifest, the global signature
// over that signature and the trusted comment, and the trusted comment's
// "skiff-manifest version=V expires=T size=S" fields. All crypto goes through
// OpenSSL's EVP interface.

enum {
    OVU_KEY_ID_BYTES = 8,
    OVU_PUBLIC_KEY_BYTES = 32,
    OVU_SIGNATURE_BYTES = 64,
    // A signature file is a few hundred bytes; more is not a signature.
    OVU_SIGNATURE_FILE_LIMIT = 4096,
    OVU_MAX_UPDATE_KEYS = 16,
    // The largest compressed manifest a trusted comment may announce; the
    // legacy form holds the whole manifest in memory until it is checked.
    OVU_SIGNED_MANIFEST_LIMIT = 64 * 1024 * 1024
};

struct ovu_public_key {
    unsigned char key_id[OVU_KEY_ID_BYTES];
    unsigned char key[OVU_PUBLIC_KEY_BYTES];
};

struct ovu_update_keys {
    ovu_public_key keys[OVU_MAX_UPDATE_KEYS];
    int32_t count;
};

struct ovu_signature {
    // 1 for minisign's default form (BLAKE2b-512 of the data is signed), 0 for
    // the legacy form (the data itself is signed).
    int32_t prehashed;
    unsigned char key_id[OVU_KEY_ID_BYTES];
    unsigned char signature[OVU_SIGNATURE_BYTES];
    // The trusted comment's text, NUL-terminated, without its line end.
    char trusted_comment[OVU_SIGNATURE_FILE_LIMIT];
    int32_t trusted_comment_length;
    unsigned char global_signature[OVU_SIGNATURE_BYTES];
};

struct ovu_trusted_comment {
    uint64_t version;
    int64_t expires;
    int64_t size;
};

// What a signature, its trusted comment and the accepted version make of a
// publication, in the order the checks are made.
enum ovu_signature_status {
    OVU_SIGNATURE_ACCEPTED = 0,
    OVU_SIGNATURE_INVALID,
    OVU_SIGNATURE_UNTRUSTED_KEY,
    OVU_SIGNATURE_MALFORMED_COMMENT,
    OVU_SIGNATURE_EXPIRED,
    OVU_SIGNATURE_OLDER_VERSION
};

// Reads one or more public keys in minisign's format ("untrusted comment:"
// line, then the base64 key line; files may be concatenated, blank lines
// between keys are allowed). Returns the number of keys, or 0 when anything
// is malformed or there are more than OVU_MAX_UPDATE_KEYS.
int32_t ovu_read_public_keys(const char *text, ovu_update_keys *keys);

// Reads a minisign signature file of length bytes. 1 when it is well formed
// (four lines, LF or CR LF ends, known algorithm, exact lengths), else 0.
int ovu_read_signature(const char *text, int32_t length, ovu_signature *signature);

// Parses "skiff-manifest version=V expires=T size=S" with single spaces, in
// that order, optionally followed by further " name=value" fields. 1 or 0.
int ovu_parse_trusted_comment(const char *text, ovu_trusted_comment *comment);

// The key whose id the signature names, or null.
const ovu_public_key *ovu_find_update_key(const ovu_update_keys *keys, const unsigned char *key_id);

// 1 when the global signature over signature and trusted comment holds.
int ovu_verify_global_signature(const ovu_signature *signature, const ovu_public_key *key);

// The checks that need no manifest bytes: key, global signature, trusted
// comment, expiry against now and version against the accepted one.
ovu_signature_status ovu_check_signature(const ovu_signature *signature, const ovu_update_keys *keys, int64_t now,
                                         uint64_t accepted_version, ovu_trusted_comment *comment);

// Verifies the signed data as it arrives: init with the read signature, its
// key and the announced size, update with each piece, finish once. A piece
// beyond the announced size fails at once, so a body that never ends is cut
// off there.
class ovu_signed_data_check {
public:
    ovu_signed_data_check();
    ~ovu_signed_data_check();
    ovu_signed_data_check(const ovu_signed_data_check &) = delete;
    ovu_signed_data_check &operator=(const ovu_signed_data_check &) = delete;

    int init(const ovu_signature *signature, const ovu_public_key *key, int64_t size);
    // 0 when the data has grown past the announced size (or on failure).
    int update(const void *bytes, int32_t count);
    // 1 when exactly the announced size arrived and the signature holds.
    int finish();
    void release();

    int64_t received() const { return received_bytes; }

private:
    const ovu_signature *signature;
    const ovu_public_key *key;
    int64_t expected_bytes;
    int64_t received_bytes;
    EVP_MD_CTX *digest;
    unsigned char *held;
};

// Writes time as "2027-01-13T00:00:00Z" (UTC) into text of capacity bytes.
void ovu_format_utc_time(int64_t time, char *text, int capacity);

#endif
