/*
 * Wraps the manifest fetch in signature checks for a signed update run. check_signature fetches
 * the signature file at the manifest's path plus ".minisig" and checks it against the trusted keys
 * and the stored accepted version. On acceptance it routes the manifest body through data_check,
 * with the signed size as the body limit. After the fetch, accept_manifest demands exactly the
 * signed bytes and then raises the stored version. The signature, comment and key set by the first
 * call are read by the second, so both must run on one object in that order.
 */
#include "ovu_manifest_signature_check.h"

#include <string.h>

#include "http_fetch_remote_manifest_data.h"
#include "ovu_update_state.h"
#include "ovu_updater_run.h"
#include "zell_fixed_string.h"
#include "zell_http_downloader.h"

static const char signature_suffix[] = ".minisig";

// The signature file as received, bounded: one byte more than the limit
// marks it too long.
struct signature_file {
    char text[OVU_SIGNATURE_FILE_LIMIT + 1];
    int32_t length;
};

static int32_t signature_bytes(void *user_data, const char *bytes, int32_t count)
{
    signature_file *file = (signature_file *)user_data;
    // Written this way the test cannot overflow. If the limit were 1024 with 900 bytes stored, a
    // piece of 200 is refused because 200 > 124, and length is pushed past the limit so
    // fetch_signature_file fails even when the download reports success.
    if (count > OVU_SIGNATURE_FILE_LIMIT - file->length) {
        file->length = OVU_SIGNATURE_FILE_LIMIT + 1;
        return 0;
    }
    memcpy(file->text + file->length, bytes, (size_t)count);
    file->length += count;
    return 1;
}

static int fetch_signature_file(const char *host, int32_t port, const char *manifest_path, signature_file *file)
{
    zell_fixed_string path(manifest_path);
    path.append(signature_suffix);
    file->length = 0;
    zell_http_downloader downloader;
    downloader.data_callback = signature_bytes;
    downloader.user_data = file;
    downloader.max_body_length = OVU_SIGNATURE_FILE_LIMIT;
    return downloader.set_connection(host, port, 0) && downloader.download(host, path.text) &&
           file->length <= OVU_SIGNATURE_FILE_LIMIT;
}

static void print_refusal(ovu_signature_status status, const ovu_trusted_comment *comment, uint64_t accepted)
{
    zell_fixed_string text;
    char when[64];
    // Only refusals print; ACCEPTED returns silently. The expiry and version texts read comment,
    // which ovu_check_signature fills before it can return either of those statuses.
    switch (status) {
    case OVU_SIGNATURE_ACCEPTED:
        return;
    case OVU_SIGNATURE_INVALID:
        text.set("Update refused - manifest signature missing or invalid.");
        break;
    case OVU_SIGNATURE_UNTRUSTED_KEY:
        text.set("Update refused - manifest signed by an untrusted key.");
        break;
    case OVU_SIGNATURE_MALFORMED_COMMENT:
        text.set("Update refused - manifest trusted comment is malformed.");
        break;
    case OVU_SIGNATURE_EXPIRED:
        ovu_format_utc_time(comment->expires, when, sizeof when);
        text.printf("Update refused - manifest expired on %s.", when);
        break;
    case OVU_SIGNATURE_OLDER_VERSION:
        text.printf("Update refused - manifest version %llu is older than the accepted version %llu.",
                    (unsigned long long)comment->version, (unsigned long long)accepted);
        break;
    }
    print_run_message(text.text);
}

ovu_manifest_signature_check::ovu_manifest_signature_check() : port(80), key(nullptr)
{
    memset(&signature, 0, sizeof signature);
    memset(&comment, 0, sizeof comment);
}

int ovu_manifest_signature_check::check_signature(const char *host, const char *manifest_path,
                                                  const ovu_update_trust *trust, int64_t now,
                                                  http_fetch_remote_manifest_data *fetch)
{
    signature_file file;
    // With no trust the accepted version is not read and status stays OVU_SIGNATURE_INVALID, so
    // the call is refused before trust->keys is touched.
    uint64_t accepted = trust != nullptr ? ovu_load_accepted_version(trust->state_path) : 0;
    ovu_signature_status status = OVU_SIGNATURE_INVALID;
    if (trust != nullptr && fetch_signature_file(host, port, manifest_path, &file) &&
        ovu_read_signature(file.text, file.length, &signature))
        status = ovu_check_signature(&signature, trust->keys, now, accepted, &comment);
    if (status != OVU_SIGNATURE_ACCEPTED) {
        print_refusal(status, &comment, accepted);
        return 0;
    }
    // ovu_check_signature accepted only after finding this key id among trust->keys, so key is not
    // null here.
    key = ovu_find_update_key(trust->keys, signature.key_id);
    if (!data_check.init(&signature, key, comment.size)) {
        print_refusal(OVU_SIGNATURE_INVALID, &comment, accepted);
        return 0;
    }
    // From here the fetch passes each body piece to manifest_bytes and is told the signed size as
    // its body limit; accept_manifest then judges what arrived.
    fetch->body_callback = manifest_bytes;
    fetch->body_user_data = this;
    fetch->max_body_length = comment.size;
    return 1;
}

int32_t ovu_manifest_signature_check::manifest_bytes(void *user_data, const char *bytes, int32_t count)
{
    return ((ovu_manifest_signature_check *)user_data)->data_check.update(bytes, count);
}

int ovu_manifest_signature_check::cut_off(const http_fetch_remote_manifest_data *fetch) const
{
    // data_check.update sets received to the size plus one when a piece would overrun, so excess
    // is caught whether or not the fetch flagged it.
    return fetch->body_too_long || data_check.received() > comment.size;
}

int ovu_manifest_signature_check::accept_manifest(const ovu_update_trust *trust,
                                                   const http_fetch_remote_manifest_data *fetch)
{
    // A body cut off past the signed size may have begun with the signed
    // bytes: the server still sent something else.
    if (cut_off(fetch) || !data_check.finish()) {
        print_run_message("Update refused - manifest does not match its signature.");
        return 0;
    }
    // The stored version only rises, and an equal or lower one is left as is. A failed save is
    // reported but does not refuse the manifest, whose bytes already matched.
    if (comment.version > ovu_load_accepted_version(trust->state_path) &&
        !ovu_save_accepted_version(trust->state_path, comment.version))
        print_run_message("Unable to save the accepted manifest version.");
    if (verbose_printing) {
        char when[64];
        ovu_format_utc_time(comment.expires, when, sizeof when);
        zell_fixed_string text;
        text.printf("Manifest signature verified: version %llu, expires on %s.", (unsigned long long)comment.version,
                    when);
        print_run_message(text.text);
    }
    return 1;
}
