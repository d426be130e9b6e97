/*
 * Computes SHA-256 through OpenSSL's EVP digest interface, holding one context from init until
 * finish_hex or release, and checks hash texts for the lowercase hex form that finish_hex writes.
 */
#include "ovu_sha256.h"

#include <string.h>

ovu_sha256::ovu_sha256() : context(nullptr)
{
}

ovu_sha256::~ovu_sha256()
{
    release();
}

void ovu_sha256::release()
{
    EVP_MD_CTX_free(context);
    context = nullptr;
}

int ovu_sha256::init()
{
    release();
    context = EVP_MD_CTX_new();
    return context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
}

int ovu_sha256::update(const void *bytes, int32_t count)
{
    if (context == nullptr || (bytes == nullptr && count != 0) || count < 0)
        return 0;
    return EVP_DigestUpdate(context, bytes, (size_t)count) == 1;
}

int ovu_sha256::finish_hex(char hex[OVU_SHA256_HEX_LENGTH + 1])
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any digest other than 32 bytes is refused, since the hex buffer holds exactly 64 digits and
    // the NUL.
    if (context == nullptr || EVP_DigestFinal_ex(context, digest, &length) != 1 ||
        length * 2 != OVU_SHA256_HEX_LENGTH)
        return 0;
    static const char digits[] = "0123456789abcdef";
    // The high nibble comes first: a byte 0x3c becomes "3c".
    for (unsigned int i = 0; i < length; i++) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    hex[OVU_SHA256_HEX_LENGTH] = '\0';
    // After a successful finish the context is gone, so update returns 0 until init runs again.
    release();
    return 1;
}

int ovu_is_sha256_hex(const char *text)
{
    if (text == nullptr || strlen(text) != OVU_SHA256_HEX_LENGTH)
        return 0;
    // With the length already 64, a span of 64 means every character is a lowercase hex digit; an
    // uppercase "A" ends the span early.
    return strspn(text, "0123456789abcdef") == OVU_SHA256_HEX_LENGTH;
}
