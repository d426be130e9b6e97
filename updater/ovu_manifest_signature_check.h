#ifndef OVU_MANIFEST_SIGNATURE_CHECK_H
#define OVU_MANIFEST_SIGNATURE_CHECK_H

#include <stdint.h>

#include "ovu_signed_manifest.h"

class http_fetch_remote_manifest_data;

// What a signed launcher hands the updater run: the keys it trusts and the
// file that keeps the highest publication version accepted so far.
struct ovu_update_trust {
    const ovu_update_keys *keys;
    const char *state_path;
};

// The signed run's checks around the manifest fetch: first the signature
// file beside the manifest is fetched and checked (key, both signatures,
// trusted comment, expiry, version), then the manifest's compressed bytes are
// verified as they arrive, and last the accepted version is saved. Every
// refusal writes its one "Update refused - ..." line.
class ovu_manifest_signature_check {
public:
    ovu_signature signature;
    ovu_trusted_comment comment;
    ovu_signed_data_check data_check;
    // The server's port; 80 on the launcher's road, moved by tests.
    int32_t port;

    ovu_manifest_signature_check();
    ovu_manifest_signature_check(const ovu_manifest_signature_check &) = delete;
    ovu_manifest_signature_check &operator=(const ovu_manifest_signature_check &) = delete;

    // Fetches manifest_path + ".minisig" from host and checks it at time now.
    // 1 when the manifest may be fetched; fetch is then set up to have its
    // bytes verified.
    int check_signature(const char *host, const char *manifest_path, const ovu_update_trust *trust, int64_t now,
                        http_fetch_remote_manifest_data *fetch);

    // After the fetch: 1 when exactly the signed bytes arrived and nothing
    // more, and then the accepted version is raised to the manifest's.
    int accept_manifest(const ovu_update_trust *trust, const http_fetch_remote_manifest_data *fetch);

    // 1 when the server sent more than the signed size (the fetch was cut off).
    int cut_off(const http_fetch_remote_manifest_data *fetch) const;

    static int32_t manifest_bytes(void *user_data, const char *bytes, int32_t count);

private:
    const ovu_public_key *key;
};

#endif
