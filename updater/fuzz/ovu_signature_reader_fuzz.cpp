// Arbitrary bytes as a signature file beside the manifest, and as a public
// key file: read, and when well formed, checked against a trusted key as the
// signed run does. An accepted file must hold its trusted comment as read.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ovu_signed_manifest.h"

namespace {

// One of the tests' public keys, so well-formed inputs reach the Ed25519 check.
const char trusted_key[] = "untrusted comment: minisign public key A3476012E987090C\n"
                           "RWQMCYfpEmBHo3KQo/u4P6hfTW2+1EgHvsGgPESqjZejLynhOquNLpzt\n";

const ovu_update_keys &keys()
{
    static ovu_update_keys read;
    static int done = ovu_read_public_keys(trusted_key, &read);
    if (done != 1)
        abort();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    ovu_update_keys read;
    ovu_read_public_keys(text.c_str(), &read);

    ovu_signature signature;
    if (!ovu_read_signature(text.data(), (int32_t)size, &signature))
        return 0;
    std::string comment(signature.trusted_comment, (size_t)signature.trusted_comment_length);
    if (strlen(signature.trusted_comment) != (size_t)signature.trusted_comment_length ||
        text.find("trusted comment: " + comment) == std::string::npos)
        abort();
    ovu_trusted_comment fields;
    ovu_check_signature(&signature, &keys(), 1800000000, 5, &fields);
    return 0;
}
