#ifndef NET_TEST_CERTIFICATE_H
#define NET_TEST_CERTIFICATE_H

// A self-signed RSA certificate and its key, made at run time and written as
// PEM files into a temporary directory.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdio.h>

#include <string>

#include "skiff_log_capture.h"

class test_certificate {
public:
    // Must stay above the paths, which are built from it in member order.
    skiff_temp_dir directory;
    std::string certificate_path = directory.file("certificate.pem");
    std::string key_path = directory.file("key.pem");
    bool made = false;

    test_certificate()
    {
        EVP_PKEY *key = EVP_RSA_gen(2048);
        X509 *certificate = X509_new();
        // Each step runs only if all the ones before it succeeded, so any failure leaves made
        // false.
        made = key != nullptr && certificate != nullptr && fill(certificate, key) &&
               write_pem(key_path, [key](FILE *out) { return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0,
                                                                                  nullptr, nullptr); }) &&
               write_pem(certificate_path, [certificate](FILE *out) { return PEM_write_X509(out, certificate); });
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

private:
    static bool fill(X509 *certificate, EVP_PKEY *key)
    {
        X509_NAME *name = X509_get_subject_name(certificate);
        // Version 2 means X.509 v3. The certificate is valid from a minute ago to an hour ahead,
        // and it is self-signed because the issuer is the subject.
        return X509_set_version(certificate, 2) && ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) &&
               X509_gmtime_adj(X509_getm_notBefore(certificate), -60) &&
               X509_gmtime_adj(X509_getm_notAfter(certificate), 3600) && X509_set_pubkey(certificate, key) &&
               X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"127.0.0.1", -1, -1,
                                          0) &&
               X509_set_issuer_name(certificate, name) && X509_sign(certificate, key, EVP_sha256()) > 0;
    }

    template <typename writer>
    static bool write_pem(const std::string &path, writer write)
    {
        FILE *out = fopen(path.c_str(), "w");
        if (out == nullptr)
            return false;
        bool written = write(out) == 1;
        // fclose is checked because buffered output can fail only at the flush.
        return fclose(out) == 0 && written;
    }
};

#endif
