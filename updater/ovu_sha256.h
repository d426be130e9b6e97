#ifndef OVU_SHA256_H
#define OVU_SHA256_H

#include <openssl/evp.h>
#include <stdint.h>

enum {
    OVU_SHA256_HEX_LENGTH = 64
};

// SHA-256 of bytes fed as they arrive, for a download that must not be read
// a second time. init, update with each piece, then finish_hex once.
class ovu_sha256 {
public:
    ovu_sha256();
    ~ovu_sha256();
    ovu_sha256(const ovu_sha256 &) = delete;
    ovu_sha256 &operator=(const ovu_sha256 &) = delete;

    int init();
    int update(const void *bytes, int32_t count);
    // The digest as 64 lowercase hexadecimal digits and a NUL. 1 or 0.
    int finish_hex(char hex[OVU_SHA256_HEX_LENGTH + 1]);
    void release();

private:
    EVP_MD_CTX *context;
};

// 1 when text is exactly 64 lowercase hexadecimal digits.
int ovu_is_sha256_hex(const char *text);

#endif
