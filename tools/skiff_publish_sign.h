#ifndef SKIFF_PUBLISH_SIGN_H
#define SKIFF_PUBLISH_SIGN_H

#include <stdint.h>

#include <string>

// The publisher's signing: a minisign signature of the compressed manifest,
// whose trusted comment tells the launcher the publication's version, its
// expiry and the manifest's size.

struct skiff_sign_request {
    std::string secret_key_path; // empty: publish unsigned
    uint64_t version;            // 0: the current Unix time
    int64_t expires_days;
    int32_t signing_options_given; // --version or --expires-days seen
    std::string public_keys_path;  // verify --keys: the keys a launcher trusts
    // The secret key once read (skiff_sign_read_key).
    unsigned char key_id[8];
    unsigned char seed[32];
    unsigned char public_key[32];
};

// Sets the defaults: unsigned, version from the clock, 30 days.
void skiff_sign_request_init(skiff_sign_request *request);

// Takes --sign FILE, --version V, --expires-days D or --keys FILE at argv[*index] (moving
// *index past its value). 1 when taken, 0 when argv[*index] is none of them,
// -1 after a message on stderr for a missing or bad value.
int skiff_sign_take_option(int argc, char **argv, int *index, skiff_sign_request *request);

// 1 when the options fit together; else 0 after a message on stderr.
int skiff_sign_request_complete(const skiff_sign_request &request);

// Reads the request's secret key; an encrypted key takes its password from
// SKIFF_SIGN_PASSWORD, else from the terminal. Done before anything is
// published, so a wrong password publishes nothing. 1, or 0 after a message
// on stderr.
int skiff_sign_read_key(skiff_sign_request *request);

// Signs the file at manifest_path with the key read and writes
// manifest_path + ".minisig" atomically. 1, or 0 after a message on stderr.
int skiff_sign_manifest(const skiff_sign_request &request, const std::string &manifest_path);

// Checks the signature beside a published manifest, if there is one: its
// trusted comment must be well formed, name the manifest's size and not have
// expired. With keys_path (public keys as a launcher is built with), the
// signature must be there and hold for one of those keys, as the launcher
// checks it. 1, or 0 after a message on stderr.
int skiff_sign_verify(const std::string &manifest_path, const std::string &keys_path);

// Forgets the key read.
void skiff_sign_request_release(skiff_sign_request *request);

#endif
