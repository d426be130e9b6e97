/*
 * Reads a minisign secret key, signs the compressed manifest and checks signatures with the
 * launcher's own reading functions. skiff_sign_request_init and skiff_sign_take_option fill a
 * skiff_sign_request from the command line, and skiff_sign_request_complete checks that the
 * options fit together. skiff_sign_read_key then decodes the key, decrypting it if needed, into
 * that same struct, skiff_sign_manifest signs and writes the .minisig file, and
 * skiff_sign_request_release clears the seed. A new signature is read back through the ovu_
 * functions before it is written, and skiff_sign_verify runs them again on a published pair.
 */
#include "skiff_publish_sign.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "ovu_signed_manifest.h"
#include "skiff_publish_files.h"
#include "skiff_publish_report.h"

namespace {

// The expiry used when --expires-days is absent, and the largest value that option takes.
const int64_t default_expiry_days = 30;
const int64_t longest_expiry_days = 3650;

// minisign's secret key record: algorithm "Ed", key derivation "Sc" (scrypt)
// or two zero bytes (not encrypted), checksum "B2", the scrypt salt and
// limits, then the (possibly encrypted) key id, secret key and checksum.
const size_t salt_bytes = 32;
// Key id, the 64-byte Ed25519 secret key (seed, then public half, as skiff_sign_read_key copies
// them) and a 32-byte checksum. This encrypted part ends the record and follows 54 bytes of fixed
// fields, salt and scrypt limits.
const size_t encrypted_bytes = OVU_KEY_ID_BYTES + 64 + 32;
const size_t secret_record_bytes = 2 + 2 + 2 + salt_bytes + 8 + 8 + encrypted_bytes;

// The request carries the key once it is read, so the signing helpers take it under this name.
typedef skiff_sign_request secret_key;

// Appends to *bytes rather than replacing them. Reads in 64 KiB blocks up to end of file and
// treats a stream error as failure.
int read_whole_file(const std::string &path, std::string *bytes)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return skiff_publish_fail("cannot read '" + path + "': " + strerror(errno) + ".");
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, count);
    int ok = !ferror(file);
    fclose(file);
    return ok ? 1 : skiff_publish_fail("cannot read '" + path + "'.");
}

// Accepts only whole 4-character groups of the standard alphabet, with at most two '=' and only at
// the end. EVP_DecodeBlock counts padding positions as output, so the result is cut by the number
// of '=': 8 characters ending in one '=' decode to 6 bytes and keep 5.
int decode_base64(const std::string &text, std::vector<unsigned char> *bytes)
{
    if (text.empty() || text.size() % 4 != 0 || text.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") != std::string::npos)
        return 0;
    size_t padding = text.size() - (text.find_last_not_of('=') + 1);
    if (padding > 2 || text.find('=') < text.size() - padding)
        return 0;
    bytes->resize(text.size() / 4 * 3);
    if (EVP_DecodeBlock(bytes->data(), (const unsigned char *)text.data(), (int)text.size()) < 0)
        return 0;
    bytes->resize(bytes->size() - padding);
    return 1;
}

std::string encode_base64(const unsigned char *bytes, size_t count)
{
    // Four characters for each started group of three bytes, plus room for the terminating NUL
    // that EVP_EncodeBlock writes; the returned length leaves that NUL out.
    std::vector<unsigned char> text(4 * ((count + 2) / 3) + 1);
    int length = EVP_EncodeBlock(text.data(), bytes, (int)count);
    return std::string((const char *)text.data(), (size_t)length);
}

// Builds the value by shifting in from the last byte, so the first byte is least significant: 01
// 00 00 00 00 00 00 00 gives 1.
uint64_t little_endian(const unsigned char *bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--)
        value = value << 8 | bytes[i];
    return value;
}

// scrypt's N, r and p from the operation and memory limits stored in the
// key, as the library that minisign uses derives them.
void scrypt_parameters(uint64_t operations, uint64_t memory, uint64_t *n, uint64_t *r, uint64_t *p)
{
    if (operations < 32768)
        operations = 32768;
    *r = 8;
    uint64_t max_n;
    if (operations < memory / 32) {
        *p = 1;
        max_n = operations / (*r * 4);
    } else {
        max_n = memory / (*r * 128);
    }
    int n_log2 = 1;
    // Stops at the first power of two above max_n / 2, which is the largest power not above max_n.
    // N is never below 2 and never above 2^63.
    while (n_log2 < 63 && ((uint64_t)1 << n_log2) <= max_n / 2)
        n_log2++;
    *n = (uint64_t)1 << n_log2;
    if (operations >= memory / 32) {
        uint64_t max_rp = (operations / 4) / *n;
        if (max_rp > 0x3fffffff)
            max_rp = 0x3fffffff;
        *p = max_rp / *r;
    }
}

int password_from_terminal(std::string *password)
{
    // Opens the controlling terminal directly, so the prompt works even when standard input and
    // output are redirected. Without a terminal an encrypted key cannot be read.
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return skiff_publish_fail("the secret key is encrypted: set SKIFF_SIGN_PASSWORD or run on a terminal.");
    struct termios saved, quiet;
    int have_terminal = tcgetattr(tty, &saved) == 0;
    if (have_terminal) {
        quiet = saved;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        // Echo is turned off so the password is not shown, and TCSAFLUSH also drops anything typed
        // before the prompt. The settings are restored afterwards only if they could be read.
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    static const char prompt[] = "Password: ";
    ssize_t ignored = write(tty, prompt, sizeof prompt - 1);
    char c;
    while (read(tty, &c, 1) == 1 && c != '\n')
        *password += c;
    ignored = write(tty, "\n", 1);
    (void)ignored;
    if (have_terminal)
        tcsetattr(tty, TCSAFLUSH, &saved);
    close(tty);
    return 1;
}

int decrypt_key_record(std::vector<unsigned char> *record)
{
    std::string password;
    const char *from_environment = getenv("SKIFF_SIGN_PASSWORD");
    if (from_environment != nullptr)
        password = from_environment;
    else if (!password_from_terminal(&password))
        return 0;
    // The salt follows the three 2-byte fields, and the scrypt operation and memory limits follow
    // the salt as two little-endian 64-bit numbers.
    const unsigned char *salt = record->data() + 6;
    uint64_t n, r, p;
    scrypt_parameters(little_endian(salt + salt_bytes), little_endian(salt + salt_bytes + 8), &n, &r, &p);
    unsigned char stream[encrypted_bytes];
    // EVP_PBE_scrypt fails when the parameters need more memory than this limit. So the limit is
    // scrypt's working size, 128 * r * (N + p + 2), plus 1 MiB to spare; for N = 2^20, r = 8, p =
    // 1 that is a little over 1 GiB.
    uint64_t memory = 128 * r * (n + p + 2) + (1 << 20);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt, salt_bytes, n, r, p, memory, stream,
                       sizeof stream) != 1)
        return skiff_publish_fail("cannot derive the key from the password (scrypt).");
    // The derived stream is XORed in place over the key id, the secret key and the checksum. A
    // wrong password still gets through this step and is caught only by the public-half comparison
    // in skiff_sign_read_key.
    unsigned char *encrypted = record->data() + secret_record_bytes - encrypted_bytes;
    for (size_t i = 0; i < encrypted_bytes; i++)
        encrypted[i] ^= stream[i];
    OPENSSL_cleanse(stream, sizeof stream);
    OPENSSL_cleanse(&password[0], password.size());
    return 1;
}

// Builds an Ed25519 key from the 32-byte seed. The caller frees it, and null means OpenSSL refused
// the seed.
EVP_PKEY *private_key_of(const secret_key &key)
{
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed, sizeof key.seed);
}

// The stored public half must be the one the seed makes: a wrong password
// or a damaged file gives another.
int public_half_matches(const secret_key &key, const unsigned char *stored)
{
    EVP_PKEY *pkey = private_key_of(key);
    unsigned char derived[OVU_PUBLIC_KEY_BYTES];
    size_t length = sizeof derived;
    int matches = pkey != nullptr && EVP_PKEY_get_raw_public_key(pkey, derived, &length) == 1 &&
                  length == sizeof derived && memcmp(derived, stored, sizeof derived) == 0;
    EVP_PKEY_free(pkey);
    return matches;
}

} // namespace

// The first line must start with "untrusted comment:" and the second holds the record in base64; a
// trailing carriage return is dropped for files with CRLF line ends. The decoded record must be
// exactly secret_record_bytes long, begin with "Ed" and carry "B2" at offset 4. Derivation "Sc"
// means decrypt, two zero bytes mean plain, and anything else is refused.
int skiff_sign_read_key(skiff_sign_request *key)
{
    const std::string &path = key->secret_key_path;
    std::string text;
    if (!read_whole_file(path, &text))
        return 0;
    size_t first_end = text.find('\n');
    if (text.compare(0, 18, "untrusted comment:") != 0 || first_end == std::string::npos)
        return skiff_publish_fail("'" + path + "' is not a minisign secret key.");
    size_t second_end = text.find('\n', first_end + 1);
    std::string line = text.substr(first_end + 1, second_end == std::string::npos ? std::string::npos
                                                                                  : second_end - first_end - 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<unsigned char> record;
    if (!decode_base64(line, &record) || record.size() != secret_record_bytes || memcmp(record.data(), "Ed", 2) != 0 ||
        memcmp(record.data() + 4, "B2", 2) != 0)
        return skiff_publish_fail("'" + path + "' is not a minisign secret key.");
    if (memcmp(record.data() + 2, "Sc", 2) == 0) {
        if (!decrypt_key_record(&record))
            return 0;
    } else if (record[2] != 0 || record[3] != 0) {
        return skiff_publish_fail("'" + path + "': unknown key derivation.");
    }
    // The plain part holds the key id, then the seed, then the public half; the checksum after
    // them is not copied.
    const unsigned char *plain = record.data() + secret_record_bytes - encrypted_bytes;
    memcpy(key->key_id, plain, OVU_KEY_ID_BYTES);
    memcpy(key->seed, plain + OVU_KEY_ID_BYTES, sizeof key->seed);
    memcpy(key->public_key, plain + OVU_KEY_ID_BYTES + 32, sizeof key->public_key);
    // The decoded record holds the plain secret, so it is wiped before the check that may fail.
    OPENSSL_cleanse(record.data(), record.size());
    if (!public_half_matches(*key, key->public_key))
        return skiff_publish_fail("'" + path + "': wrong password or damaged secret key.");
    return 1;
}

void skiff_sign_request_release(skiff_sign_request *request)
{
    OPENSSL_cleanse(request->seed, sizeof request->seed);
}

namespace {

// Ed25519 signs the message itself in one pass, so EVP_DigestSignInit takes no digest. The 64
// signature bytes go straight into signature.
int ed25519_sign(const secret_key &key, const unsigned char *message, size_t length, unsigned char *signature)
{
    EVP_PKEY *pkey = private_key_of(key);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t signature_length = OVU_SIGNATURE_BYTES;
    int signed_ok = pkey != nullptr && context != nullptr &&
                    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                    EVP_DigestSign(context, signature, &signature_length, message, length) == 1 &&
                    signature_length == OVU_SIGNATURE_BYTES;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return signed_ok;
}

int blake2b_512(const std::string &data, unsigned char *hash)
{
    unsigned int length = 0;
    return EVP_Digest(data.data(), data.size(), hash, &length, EVP_blake2b512(), nullptr) == 1 && length == 64;
}

// The signature file in minisign's default (prehashed) form.
int signature_text(const secret_key &key, const std::string &data, const std::string &comment, std::string *text)
{
    // The first signature covers the BLAKE2b-512 hash of the data and is stored after "ED" and the
    // key id, which is minisign's prehashed form. The global signature covers those signature
    // bytes followed by the comment text, which ties the trusted comment to this signature.
    unsigned char hash[64];
    unsigned char record[2 + OVU_KEY_ID_BYTES + OVU_SIGNATURE_BYTES];
    memcpy(record, "ED", 2);
    memcpy(record + 2, key.key_id, OVU_KEY_ID_BYTES);
    unsigned char *signature = record + 2 + OVU_KEY_ID_BYTES;
    if (!blake2b_512(data, hash) || !ed25519_sign(key, hash, sizeof hash, signature))
        return skiff_publish_fail("cannot sign the manifest.");
    std::string global_message((const char *)signature, OVU_SIGNATURE_BYTES);
    global_message += comment;
    unsigned char global[OVU_SIGNATURE_BYTES];
    if (!ed25519_sign(key, (const unsigned char *)global_message.data(), global_message.size(), global))
        return skiff_publish_fail("cannot sign the trusted comment.");
    *text = "untrusted comment: signature from skiff_publish secret key\n" + encode_base64(record, sizeof record) +
            "\ntrusted comment: " + comment + "\n" + encode_base64(global, sizeof global) + "\n";
    return 1;
}

// Reads the signature back as the launcher will, before it is published.
int launcher_accepts(const secret_key &key, const std::string &data, const std::string &text, int64_t now)
{
    // Uses a key set holding only the signer's public key under its key id. The data then passes
    // through the same streaming check the launcher applies, bound to the size parsed from the
    // comment.
    ovu_update_keys keys;
    keys.count = 1;
    memcpy(keys.keys[0].key_id, key.key_id, OVU_KEY_ID_BYTES);
    memcpy(keys.keys[0].key, key.public_key, OVU_PUBLIC_KEY_BYTES);
    ovu_signature signature;
    ovu_trusted_comment comment;
    ovu_signed_data_check check;
    return ovu_read_signature(text.data(), (int32_t)text.size(), &signature) &&
           ovu_check_signature(&signature, &keys, now, 0, &comment) == OVU_SIGNATURE_ACCEPTED &&
           check.init(&signature, &keys.keys[0], comment.size) &&
           check.update(data.data(), (int32_t)data.size()) && check.finish();
}

// Writes through a temporary file beside path and hands skiff_publish_finish_temporary both names
// together with whether the write succeeded.
int write_atomically(const std::string &path, const std::string &text)
{
    std::string temporary;
    FILE *file = skiff_publish_open_temporary(path, &temporary);
    if (file == nullptr)
        return 0;
    int written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!written)
        skiff_publish_fail("cannot write '" + temporary + "': " + strerror(errno) + ".");
    return skiff_publish_finish_temporary(file, written, temporary, path);
}

// A decimal number from 1 to limit, nothing else.
int parse_positive(const char *text, uint64_t limit, uint64_t *value)
{
    // The first character must be 1 to 9, so empty text, signs and leading zeros are refused.
    if (text == nullptr || *text < '1' || *text > '9')
        return 0;
    uint64_t number = 0;
    for (const char *p = text; *p != '\0'; p++) {
        // Refuses a digit before number * 10 + digit could pass limit. With limit 3650, 365
        // followed by '0' is accepted because 365 <= 3650 / 10, while 365 followed by '1' fails
        // because 365 > 3649 / 10 = 364.
        if (*p < '0' || *p > '9' || number > (limit - (uint64_t)(*p - '0')) / 10)
            return 0;
        number = number * 10 + (uint64_t)(*p - '0');
    }
    *value = number;
    return 1;
}

} // namespace

void skiff_sign_request_init(skiff_sign_request *request)
{
    request->secret_key_path.clear();
    request->version = 0;
    request->expires_days = default_expiry_days;
    request->signing_options_given = 0;
    memset(request->key_id, 0, sizeof request->key_id);
    memset(request->seed, 0, sizeof request->seed);
    memset(request->public_key, 0, sizeof request->public_key);
}

int skiff_sign_take_option(int argc, char **argv, int *index, skiff_sign_request *request)
{
    std::string option = argv[*index];
    // Any other option gives 0, so the caller can go on to its own options; each of these four
    // needs a value after it.
    if (option != "--sign" && option != "--version" && option != "--expires-days" && option != "--keys")
        return 0;
    if (*index + 1 >= argc) {
        fprintf(stderr, "%s: %s needs a value.\n", skiff_publish_program, option.c_str());
        return -1;
    }
    const char *value = argv[++*index];
    uint64_t number = 0;
    // --keys and --sign do not set signing_options_given, so only --version and --expires-days
    // require --sign.
    if (option == "--keys") {
        request->public_keys_path = value;
        return 1;
    }
    if (option == "--sign") {
        // An empty path would mean publishing unsigned, so it is refused here.
        if (value[0] == '\0') {
            fprintf(stderr, "%s: --sign needs a secret key file.\n", skiff_publish_program);
            return -1;
        }
        request->secret_key_path = value;
        return 1;
    }
    request->signing_options_given = 1;
    if (option == "--version") {
        if (!parse_positive(value, INT64_MAX, &number)) {
            fprintf(stderr, "%s: --version takes a whole number from 1 to 9223372036854775807.\n", skiff_publish_program);
            return -1;
        }
        request->version = number;
    } else {
        if (!parse_positive(value, longest_expiry_days, &number)) {
            fprintf(stderr, "%s: --expires-days takes a whole number from 1 to %lld.\n", skiff_publish_program,
                    (long long)longest_expiry_days);
            return -1;
        }
        request->expires_days = (int64_t)number;
    }
    return 1;
}

int skiff_sign_request_complete(const skiff_sign_request &request)
{
    if (request.signing_options_given && request.secret_key_path.empty()) {
        fprintf(stderr, "%s: --version and --expires-days go with --sign.\n", skiff_publish_program);
        return 0;
    }
    return 1;
}

int skiff_sign_manifest(const skiff_sign_request &request, const std::string &manifest_path)
{
    const secret_key &key = request;
    std::string data;
    if (!read_whole_file(manifest_path, &data))
        return 0;
    int64_t now = (int64_t)time(nullptr);
    // Without --version the current Unix time is the version. Expiry is now + days * 86400, so 30
    // days gives now + 2592000.
    uint64_t version = request.version != 0 ? request.version : (uint64_t)now;
    std::string comment = "skiff-manifest version=" + std::to_string(version) +
                          " expires=" + std::to_string(now + request.expires_days * 86400) +
                          " size=" + std::to_string(data.size());
    std::string text;
    int ok = signature_text(key, data, comment, &text);
    // The signature is read back before anything is written; if the check fails, no .minisig is
    // written.
    if (ok && !launcher_accepts(key, data, text, now))
        ok = skiff_publish_fail("the signature made does not verify; nothing was signed.");
    if (!ok || !write_atomically(manifest_path + ".minisig", text))
        return 0;
    printf("%s: signed version %llu, expires in %lld days\n", skiff_publish_program, (unsigned long long)version,
           (long long)request.expires_days);
    return 1;
}

int skiff_sign_verify(const std::string &manifest_path, const std::string &keys_path)
{
    std::string signature_path = manifest_path + ".minisig";
    struct stat status;
    // Without --keys and without a signature file the publication counts as unsigned and passes.
    // With --keys, a missing signature fails at the read below.
    if (keys_path.empty() && stat(signature_path.c_str(), &status) != 0)
        return 1;
    std::string text;
    std::string data;
    if (!read_whole_file(signature_path, &text) || !read_whole_file(manifest_path, &data))
        return 0;
    ovu_signature signature;
    ovu_trusted_comment comment;
    if (!ovu_read_signature(text.data(), (int32_t)text.size(), &signature))
        return skiff_publish_fail("'" + signature_path + "' is not a minisign signature of at most 4096 bytes.");
    if (!ovu_parse_trusted_comment(signature.trusted_comment, &comment))
        return skiff_publish_fail("'" + signature_path + "': the trusted comment is not \"skiff-manifest version=V "
                                  "expires=T size=S\".");
    char expiry[64];
    ovu_format_utc_time(comment.expires, expiry, sizeof expiry);
    int64_t now = (int64_t)time(nullptr);
    // Expiry and size come from the comment and are checked before any key, so even a verify
    // without keys catches a stale or mismatched signature.
    if (now > comment.expires)
        return skiff_publish_fail("'" + signature_path + "' expired on " + expiry + ": sign again.");
    if (comment.size != (int64_t)data.size())
        return skiff_publish_fail("'" + signature_path + "' signs " + std::to_string((long long)comment.size) +
                                  " bytes, the manifest has " + std::to_string(data.size()) + ".");
    std::string what = "version " + std::to_string(comment.version) + ", expires on " + expiry;
    if (keys_path.empty()) {
        printf("%s: signature %s (not checked against a key: give --keys)\n", skiff_publish_program, what.c_str());
        return 1;
    }
    std::string keys_text;
    ovu_update_keys keys;
    if (!read_whole_file(keys_path, &keys_text) || ovu_read_public_keys(keys_text.c_str(), &keys) == 0)
        return skiff_publish_fail("'" + keys_path + "' holds no minisign public keys.");
    // ovu_find_update_key picks the key that matches the signature's key id. An untrusted key gets
    // its own message before the general one.
    ovu_signature_status checked = ovu_check_signature(&signature, &keys, now, 0, &comment);
    ovu_signed_data_check check;
    int holds = checked == OVU_SIGNATURE_ACCEPTED &&
                check.init(&signature, ovu_find_update_key(&keys, signature.key_id), comment.size) &&
                check.update(data.data(), (int32_t)data.size()) && check.finish();
    if (checked == OVU_SIGNATURE_UNTRUSTED_KEY)
        return skiff_publish_fail("'" + signature_path + "' is signed by a key not in '" + keys_path + "'.");
    if (!holds)
        return skiff_publish_fail("'" + signature_path + "' does not hold for the manifest.");
    printf("%s: signature holds, %s\n", skiff_publish_program, what.c_str());
    return 1;
}
