/*
 * Reads the update keys file and a manifest's signature file, checks the signature and its trusted
 * comment, and verifies the manifest's bytes as they arrive. next_line cuts the text into lines,
 * and each fixed-size record is decoded from one base64 line. ovu_check_signature finds the key
 * and verifies the global signature over the signature bytes and trusted comment. It then parses
 * the comment and tests its expiry and version. ovu_signed_data_check either keeps the whole body
 * or feeds a BLAKE2b-512 digest, as the record's algorithm says, and verifies Ed25519 over one or
 * the other at finish.
 */
#include "ovu_signed_manifest.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
    // "Ed" + key id + public key
    PUBLIC_KEY_RECORD_BYTES = 2 + OVU_KEY_ID_BYTES + OVU_PUBLIC_KEY_BYTES,
    // algorithm + key id + signature
    SIGNATURE_RECORD_BYTES = 2 + OVU_KEY_ID_BYTES + OVU_SIGNATURE_BYTES,
    BLAKE2B_512_BYTES = 64
};

static const char untrusted_prefix[] = "untrusted comment:";
static const char trusted_prefix[] = "trusted comment: ";
static const char comment_kind[] = "skiff-manifest";

// One line of text: [start, start + length), without its LF or CR LF.
struct text_line {
    const char *start;
    int32_t length;
};

// Takes the next line from *cursor (before end). 0 when nothing is left.
static int next_line(const char **cursor, const char *end, text_line *line)
{
    // A text ending in a line feed yields no empty last line, because the cursor then sits at end.
    // "ab\r\ncd" gives "ab" and then "cd".
    if (*cursor >= end)
        return 0;
    const char *start = *cursor;
    const char *feed = (const char *)memchr(start, '\n', (size_t)(end - start));
    const char *stop = feed != nullptr ? feed : end;
    *cursor = feed != nullptr ? feed + 1 : end;
    if (stop > start && stop[-1] == '\r')
        stop--;
    line->start = start;
    line->length = (int32_t)(stop - start);
    return 1;
}

static int line_starts_with(const text_line &line, const char *prefix)
{
    size_t length = strlen(prefix);
    return (size_t)line.length >= length && memcmp(line.start, prefix, length) == 0;
}

static int is_base64_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Decodes a whole line of padded base64 that must hold exactly count bytes.
static int decode_base64_exactly(const text_line &line, unsigned char *bytes, int32_t count)
{
    // The length cap keeps the decoded bytes within the local buffer, which is sized for three
    // bytes per four characters.
    if (line.length == 0 || line.length % 4 != 0 || line.length > 4 * OVU_SIGNATURE_FILE_LIMIT)
        return 0;
    int32_t padding = 0;
    // At most two trailing '=' count as padding; an '=' anywhere else fails the alphabet check
    // below.
    while (padding < 2 && line.start[line.length - 1 - padding] == '=')
        padding++;
    for (int32_t i = 0; i < line.length - padding; i++) {
        if (!is_base64_character(line.start[i]))
            return 0;
    }
    // Each four characters carry three bytes, less the padding: a 44-character line ending in one
    // '=' holds 11 * 3 - 1 = 32 bytes.
    if (line.length / 4 * 3 - padding != count)
        return 0;
    unsigned char decoded[3 * OVU_SIGNATURE_FILE_LIMIT + 3];
    // EVP_DecodeBlock also writes bytes for the padding characters, which is why only count bytes
    // are copied out.
    if (EVP_DecodeBlock(decoded, (const unsigned char *)line.start, line.length) < 0)
        return 0;
    memcpy(bytes, decoded, (size_t)count);
    return 1;
}

static int only_blank_lines_left(const char *cursor, const char *end)
{
    text_line line;
    while (next_line(&cursor, end, &line)) {
        if (line.length != 0)
            return 0;
    }
    return 1;
}

int32_t ovu_read_public_keys(const char *text, ovu_update_keys *keys)
{
    if (text == nullptr || keys == nullptr)
        return 0;
    // The read is all or nothing: any malformed pair, or a key beyond OVU_MAX_UPDATE_KEYS, resets
    // count to 0, so no partial key set survives a bad file.
    keys->count = 0;
    const char *cursor = text;
    const char *end = text + strlen(text);
    text_line line;
    while (next_line(&cursor, end, &line)) {
        // Blank lines between keys are skipped; otherwise each key takes two lines, an untrusted
        // comment and then its base64 record beginning "Ed".
        if (line.length == 0)
            continue;
        text_line key_line;
        if (!line_starts_with(line, untrusted_prefix) || !next_line(&cursor, end, &key_line))
            return keys->count = 0;
        unsigned char record[PUBLIC_KEY_RECORD_BYTES];
        if (!decode_base64_exactly(key_line, record, PUBLIC_KEY_RECORD_BYTES) || memcmp(record, "Ed", 2) != 0 ||
            keys->count == OVU_MAX_UPDATE_KEYS)
            return keys->count = 0;
        ovu_public_key *key = &keys->keys[keys->count++];
        memcpy(key->key_id, record + 2, OVU_KEY_ID_BYTES);
        memcpy(key->key, record + 2 + OVU_KEY_ID_BYTES, OVU_PUBLIC_KEY_BYTES);
    }
    return keys->count;
}

int ovu_read_signature(const char *text, int32_t length, ovu_signature *signature)
{
    if (text == nullptr || signature == nullptr || length <= 0 || length > OVU_SIGNATURE_FILE_LIMIT)
        return 0;
    const char *cursor = text;
    const char *end = text + length;
    text_line untrusted, record_line, trusted, global_line;
    // The file must hold exactly four lines in a fixed order, and anything after the fourth may
    // only be blank lines.
    if (!next_line(&cursor, end, &untrusted) || !next_line(&cursor, end, &record_line) ||
        !next_line(&cursor, end, &trusted) || !next_line(&cursor, end, &global_line))
        return 0;
    if (!line_starts_with(untrusted, untrusted_prefix) || !line_starts_with(trusted, trusted_prefix) ||
        !only_blank_lines_left(cursor, end))
        return 0;
    unsigned char record[SIGNATURE_RECORD_BYTES];
    if (!decode_base64_exactly(record_line, record, SIGNATURE_RECORD_BYTES) ||
        !decode_base64_exactly(global_line, signature->global_signature, OVU_SIGNATURE_BYTES))
        return 0;
    // "ED" marks a signature over the BLAKE2b-512 hash of the data and "Ed" one over the data
    // itself; any other algorithm is refused.
    if (memcmp(record, "ED", 2) == 0)
        signature->prehashed = 1;
    else if (memcmp(record, "Ed", 2) == 0)
        signature->prehashed = 0;
    else
        return 0;
    memcpy(signature->key_id, record + 2, OVU_KEY_ID_BYTES);
    memcpy(signature->signature, record + 2 + OVU_KEY_ID_BYTES, OVU_SIGNATURE_BYTES);
    int32_t prefix_length = (int32_t)strlen(trusted_prefix);
    // line_starts_with already made the line at least as long as the prefix, so this length is
    // never negative.
    signature->trusted_comment_length = trusted.length - prefix_length;
    memcpy(signature->trusted_comment, trusted.start + prefix_length, (size_t)signature->trusted_comment_length);
    signature->trusted_comment[signature->trusted_comment_length] = '\0';
    // A NUL inside the comment would make the signed bytes and the parsed text differ.
    return strlen(signature->trusted_comment) == (size_t)signature->trusted_comment_length;
}

// Reads "name=" and a decimal number from 1 (or 0 when zero_allowed) up to
// limit, without sign or leading zeros; *cursor moves past it.
static int read_field(const char **cursor, const char *name, int zero_allowed, uint64_t limit, uint64_t *value)
{
    size_t name_length = strlen(name);
    const char *p = *cursor;
    // The name must be followed at once by '=', so "versions=1" and "version 1" both fail.
    if (strncmp(p, name, name_length) != 0 || p[name_length] != '=')
        return 0;
    p += name_length + 1;
    // A leading zero is allowed only as the whole number: "size=0" passes this test and "size=07"
    // does not.
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9'))
        return 0;
    uint64_t number = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        uint64_t digit = (uint64_t)(*p - '0');
        // This is number * 10 + digit > limit, tested without overflowing. With a limit of 100,
        // number 10 and digit 1 give (100 - 1) / 10 = 9, which is below 10, so 101 is refused.
        if (number > (limit - digit) / 10)
            return 0;
        number = number * 10 + digit;
    }
    // Zero passes only where the caller allows it: version must be at least 1, while expires and
    // size may be 0.
    if (number == 0 && !zero_allowed)
        return 0;
    *value = number;
    *cursor = p;
    return 1;
}

// The fields after the three known ones: " name=value" each, name not empty,
// no further spaces.
static int extra_fields_well_formed(const char *p)
{
    while (*p != '\0') {
        // Each field must begin with exactly one space and a name of at least one character, so a
        // trailing space, a double space or " =x" is refused.
        if (*p != ' ' || p[1] == '=' || p[1] == ' ' || p[1] == '\0')
            return 0;
        const char *field_end = p + 1 + strcspn(p + 1, " ");
        const char *equals = (const char *)memchr(p + 1, '=', (size_t)(field_end - p - 1));
        // Only the '=' is required inside the field, so " note=" with an empty value passes.
        if (equals == nullptr)
            return 0;
        p = field_end;
    }
    return 1;
}

static int expect_space(const char **cursor)
{
    if (**cursor != ' ')
        return 0;
    (*cursor)++;
    return 1;
}

int ovu_parse_trusted_comment(const char *text, ovu_trusted_comment *comment)
{
    if (text == nullptr || comment == nullptr)
        return 0;
    const char *p = text;
    size_t kind_length = strlen(comment_kind);
    // The comment must read "skiff-manifest version=V expires=E size=S" in that order, optionally
    // followed by extra name=value fields; comment is changed only when all of it parses.
    if (strncmp(p, comment_kind, kind_length) != 0)
        return 0;
    p += kind_length;
    uint64_t version = 0, expires = 0, size = 0;
    if (!expect_space(&p) || !read_field(&p, "version", 0, INT64_MAX, &version) || !expect_space(&p) ||
        !read_field(&p, "expires", 1, INT64_MAX, &expires) || !expect_space(&p) ||
        !read_field(&p, "size", 1, OVU_SIGNED_MANIFEST_LIMIT, &size) || !extra_fields_well_formed(p))
        return 0;
    comment->version = version;
    comment->expires = (int64_t)expires;
    comment->size = (int64_t)size;
    return 1;
}

const ovu_public_key *ovu_find_update_key(const ovu_update_keys *keys, const unsigned char *key_id)
{
    if (keys == nullptr || key_id == nullptr)
        return nullptr;
    // Bounding by both count and the array size keeps an out-of-range count from reading past
    // keys.
    for (int32_t i = 0; i < keys->count && i < OVU_MAX_UPDATE_KEYS; i++) {
        if (memcmp(keys->keys[i].key_id, key_id, OVU_KEY_ID_BYTES) == 0)
            return &keys->keys[i];
    }
    return nullptr;
}

// Ed25519 over message with key: 1 when signature holds.
static int ed25519_verify(const ovu_public_key *key, const unsigned char *signature, const unsigned char *message,
                          size_t length)
{
    // The key and the context are freed on every path; EVP_MD_CTX_free accepts the null left by a
    // failed EVP_MD_CTX_new.
    EVP_PKEY *public_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->key, OVU_PUBLIC_KEY_BYTES);
    if (public_key == nullptr)
        return 0;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 is verified in one call over the whole message, with no digest named at init.
    int verified = context != nullptr &&
                   EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, public_key) == 1 &&
                   EVP_DigestVerify(context, signature, OVU_SIGNATURE_BYTES, message, length) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(public_key);
    return verified;
}

int ovu_verify_global_signature(const ovu_signature *signature, const ovu_public_key *key)
{
    if (signature == nullptr || key == nullptr)
        return 0;
    // The global signature covers the data signature followed by the trusted comment text, without
    // its terminating NUL.
    unsigned char message[OVU_SIGNATURE_BYTES + OVU_SIGNATURE_FILE_LIMIT];
    memcpy(message, signature->signature, OVU_SIGNATURE_BYTES);
    memcpy(message + OVU_SIGNATURE_BYTES, signature->trusted_comment, (size_t)signature->trusted_comment_length);
    return ed25519_verify(key, signature->global_signature, message,
                          OVU_SIGNATURE_BYTES + (size_t)signature->trusted_comment_length);
}

ovu_signature_status ovu_check_signature(const ovu_signature *signature, const ovu_update_keys *keys, int64_t now,
                                         uint64_t accepted_version, ovu_trusted_comment *comment)
{
    if (signature == nullptr || comment == nullptr)
        return OVU_SIGNATURE_INVALID;
    // Because the checks run in this order, comment is filled only once the key and the global
    // signature hold, and the expiry and version tests read the parsed values.
    const ovu_public_key *key = ovu_find_update_key(keys, signature->key_id);
    if (key == nullptr)
        return OVU_SIGNATURE_UNTRUSTED_KEY;
    if (!ovu_verify_global_signature(signature, key))
        return OVU_SIGNATURE_INVALID;
    if (!ovu_parse_trusted_comment(signature->trusted_comment, comment))
        return OVU_SIGNATURE_MALFORMED_COMMENT;
    // A manifest is still accepted in its expiry second; only a later now refuses it.
    if (now > comment->expires)
        return OVU_SIGNATURE_EXPIRED;
    // An equal version passes, so the manifest already accepted can be fetched again.
    if (comment->version < accepted_version)
        return OVU_SIGNATURE_OLDER_VERSION;
    return OVU_SIGNATURE_ACCEPTED;
}

ovu_signed_data_check::ovu_signed_data_check()
    : signature(nullptr), key(nullptr), expected_bytes(0), received_bytes(0), digest(nullptr), held(nullptr)
{
}

ovu_signed_data_check::~ovu_signed_data_check()
{
    release();
}

void ovu_signed_data_check::release()
{
    EVP_MD_CTX_free(digest);
    digest = nullptr;
    free(held);
    held = nullptr;
    signature = nullptr;
    key = nullptr;
}

int ovu_signed_data_check::init(const ovu_signature *checked_signature, const ovu_public_key *checked_key,
                                int64_t size)
{
    release();
    // release comes first, so a second init never keeps a buffer or digest from the first.
    if (checked_signature == nullptr || checked_key == nullptr || size < 0 || size > OVU_SIGNED_MANIFEST_LIMIT)
        return 0;
    signature = checked_signature;
    key = checked_key;
    expected_bytes = size;
    received_bytes = 0;
    if (!signature->prehashed) {
        // Ed25519 signs a message whole; the legacy form keeps the bytes.
        held = (unsigned char *)malloc((size_t)size + 1);
        return held != nullptr;
    }
    digest = EVP_MD_CTX_new();
    return digest != nullptr && EVP_DigestInit_ex(digest, EVP_blake2b512(), nullptr) == 1;
}

int ovu_signed_data_check::update(const void *bytes, int32_t count)
{
    if (signature == nullptr || bytes == nullptr || count < 0)
        return 0;
    // A piece that would overrun the expected size is dropped, and received is set to expected
    // plus one so finish fails and cut_off reports the excess. With 100 expected and 90 received,
    // a piece of 20 is refused.
    if (count > expected_bytes - received_bytes) {
        received_bytes = expected_bytes + 1;
        return 0;
    }
    if (held != nullptr)
        memcpy(held + received_bytes, bytes, (size_t)count);
    else if (EVP_DigestUpdate(digest, bytes, (size_t)count) != 1)
        return 0;
    received_bytes += count;
    return 1;
}

int ovu_signed_data_check::finish()
{
    // Fewer bytes than signed fail here, as do more.
    if (signature == nullptr || received_bytes != expected_bytes)
        return 0;
    if (held != nullptr)
        return ed25519_verify(key, signature->signature, held, (size_t)received_bytes);
    unsigned char hash[BLAKE2B_512_BYTES];
    unsigned int hash_length = 0;
    if (EVP_DigestFinal_ex(digest, hash, &hash_length) != 1 || hash_length != BLAKE2B_512_BYTES)
        return 0;
    // For "ED" the signature covers the 64-byte BLAKE2b-512 hash, not the body.
    return ed25519_verify(key, signature->signature, hash, hash_length);
}

void ovu_format_utc_time(int64_t time, char *text, int capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    time_t seconds = (time_t)time;
    struct tm parts;
    // The fallback writes the raw seconds when the time can't be broken down or the formatted text
    // does not fit in capacity.
    if (gmtime_r(&seconds, &parts) == nullptr || strftime(text, (size_t)capacity, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        snprintf(text, (size_t)capacity, "%lld", (long long)time);
}
