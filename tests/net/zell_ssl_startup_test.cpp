/*
 * Tests init_ssl, which builds the global zell_ssl_context from module-wide settings: optional
 * chain, extra chain, certificate and key files, the cipher list and an init hook. Each test sets
 * what it needs, calls init_ssl, and then checks the return value, the context or the captured
 * log. The fixture's TearDown resets the settings these tests change. A second group checks
 * get_tmp_dh_callback, which returns Diffie-Hellman parameters for a requested prime length. Its
 * primes must be safe primes with generator 2, a short length draws a warning, and an unsupported
 * length gives null.
 */
#include "zell_ssl_startup.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <string>

#include "net_test_certificate.h"
#include "skiff_log_capture.h"
#include "zell_ssl_dh.h"

namespace {

// Counts calls of the hook so a test can confirm init_ssl calls it once.
int hook_calls = 0;

void count_hook_call()
{
    hook_calls++;
}

class SslStartupTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // These settings outlive a single test, so the ones the tests change are reset after each
        // test.
        set_ssl_chain_file(nullptr);
        set_ssl_certificate_file(nullptr);
        set_ssl_private_key_file(nullptr);
        clear_ssl_extra_chain_files();
        set_ssl_init_hook(nullptr);
        ssl_forbid_anonymous_ciphers();
    }
};

}  // namespace

TEST_F(SslStartupTest, StartsWithoutFilesAndCallsTheHook)
{
    hook_calls = 0;
    set_ssl_init_hook(count_hook_call);
    ASSERT_EQ(1, init_ssl());
    ASSERT_NE(nullptr, zell_ssl_context);
    // With no files set, init_ssl still succeeds and calls the hook once. The default cipher list
    // must read as shown and give at least one cipher.
    EXPECT_EQ(1, hook_calls);
    EXPECT_STREQ("HIGH:@STRENGTH:!aNULL", zell_ssl_cipher_list);
    EXPECT_GT(sk_SSL_CIPHER_num(SSL_CTX_get_ciphers(zell_ssl_context)), 0);
}

TEST_F(SslStartupTest, CipherListThatDoesNotParseFails)
{
    skiff_log_capture log(1);
    zell_ssl_cipher_list = "NO-SUCH-CIPHER";
    EXPECT_EQ(0, init_ssl());
    // A cipher list that does not parse makes init_ssl return 0, yet the context already exists.
    // The library's error text, which starts with error:, is logged.
    EXPECT_NE(nullptr, zell_ssl_context);
    EXPECT_TRUE(log.contains("error:")) << log.text();
}

TEST_F(SslStartupTest, MissingFilesAreNamedThenTheLibraryErrorFollows)
{
    struct file_case {
        void (*setter)(const char *);
        const char *message;
    };
    const file_case cases[] = {
        { set_ssl_chain_file, "Error in init_ssl(), unable to load server certificate chain from file '" },
        { add_ssl_extra_chain_file, "Error in init_ssl(), unable to load server extra certificate chain from file '" },
        { set_ssl_certificate_file, "Error in init_ssl(), unable to load server certificate from file '" },
        { set_ssl_private_key_file, "Error in init_ssl(), unable to load server private key from file '" },
    };
    skiff_temp_dir directory;
    std::string missing = directory.file("missing.pem");
    for (const file_case &entry : cases) {
        skiff_log_capture log(1);
        // TearDown is called by hand to clear the setter from the previous row, so each row tests
        // one missing file alone.
        TearDown();
        entry.setter(missing.c_str());
        EXPECT_EQ(0, init_ssl()) << entry.message;
        // The message naming the file must be followed at once by the library's own error line.
        std::string expected = std::string(entry.message) + missing + "'.\nerror:";
        EXPECT_TRUE(log.contains(expected)) << log.text();
    }
}

TEST_F(SslStartupTest, LoadsServerCertificateKeyAndChains)
{
    test_certificate certificate;
    ASSERT_TRUE(certificate.made);
    set_ssl_chain_file(certificate.certificate_path.c_str());
    add_ssl_extra_chain_file(certificate.certificate_path.c_str());
    // A null extra chain file does not stop init_ssl from succeeding.
    add_ssl_extra_chain_file(nullptr);
    set_ssl_certificate_file(certificate.certificate_path.c_str());
    set_ssl_private_key_file(certificate.key_path.c_str());
    ASSERT_EQ(1, init_ssl());
    // SSL_CTX_check_private_key confirms that the loaded key matches the loaded certificate.
    EXPECT_EQ(1, SSL_CTX_check_private_key(zell_ssl_context));
}

TEST_F(SslStartupTest, OverlongFileNameIsCut)
{
    // Cut to 511 characters, the name no longer ends in the real file name.
    test_certificate certificate;
    ASSERT_TRUE(certificate.made);
    std::string name(600, '/');
    // The real path sits at the end of 600 characters. The cut to 511 drops its tail, and the
    // logged name must be exactly that prefix.
    name.replace(name.size() - certificate.certificate_path.size(), std::string::npos, certificate.certificate_path);
    skiff_log_capture log(1);
    set_ssl_certificate_file(name.c_str());
    EXPECT_EQ(0, init_ssl());
    EXPECT_TRUE(log.contains("from file '" + name.substr(0, 511) + "'.")) << log.text();
}

TEST(SslDhParametersTest, EveryPrimeIsSafeOfTheStatedLength)
{
    const int lengths[] = { 512, 768, 1024, 1536, 2048, 3072, 4096 };
    BN_CTX *context = BN_CTX_new();
    for (int length : lengths) {
        // The SSL pointer and export flag are left empty here. Each listed length must be
        // supported.
        EVP_PKEY *parameters = get_tmp_dh_callback(nullptr, 0, length);
        ASSERT_NE(nullptr, parameters) << length;
        BIGNUM *p = nullptr;
        BIGNUM *g = nullptr;
        ASSERT_EQ(1, EVP_PKEY_get_bn_param(parameters, OSSL_PKEY_PARAM_FFC_P, &p));
        ASSERT_EQ(1, EVP_PKEY_get_bn_param(parameters, OSSL_PKEY_PARAM_FFC_G, &g));
        EXPECT_EQ(length, BN_num_bits(p));
        EXPECT_TRUE(BN_is_word(g, 2)) << length;
        // A generator of 2 suits a safe prime that is 23 modulo 24.
        EXPECT_EQ(23u, BN_mod_word(p, 24)) << length;
        BIGNUM *q = BN_dup(p);
        // p is odd, so shifting it right by one gives (p − 1) / 2.
        ASSERT_TRUE(q != nullptr && BN_rshift1(q, q));
        // BN_check_prime returns 1 when q is prime with overwhelming probability.
        EXPECT_EQ(1, BN_check_prime(q, context, nullptr)) << length;
        // With q = (p-1)/2 prime, 2^(p-1) = 1 mod p proves p prime
        // (Pocklington; gcd(2^2 - 1, p) = 1 as p is not a multiple of 3).
        BIGNUM *p_minus_1 = BN_dup(p);
        BIGNUM *power = BN_new();
        ASSERT_TRUE(p_minus_1 != nullptr && power != nullptr && BN_sub_word(p_minus_1, 1));
        ASSERT_EQ(1, BN_mod_exp(power, g, p_minus_1, p, context));
        EXPECT_TRUE(BN_is_one(power)) << length;
        BN_free(power);
        BN_free(p_minus_1);
        BN_free(q);
        BN_free(g);
        BN_free(p);
    }
    BN_CTX_free(context);
}

TEST(SslDhParametersTest, ShortAndUnsupportedLengthsWarn)
{
    skiff_log_capture log(1);
    EVP_PKEY *first = get_tmp_dh_callback(nullptr, 1, 512);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, get_tmp_dh_callback(nullptr, 0, 512));
    // Asking for 512 bits with the export flag set draws a warning. The second call returns the
    // same pointer, so the parameters are reused rather than built again. The message has two
    // spaces before 512, and the check must match them exactly.
    EXPECT_TRUE(log.contains("Warning in get_tmp_dh_callback(), requested short key length  512, export 1.\n"));
    // 2000 is not a supported length, so null comes back with a warning.
    EXPECT_EQ(nullptr, get_tmp_dh_callback(nullptr, 0, 2000));
    EXPECT_TRUE(log.contains("Warning in get_tmp_dh_callback(), unsupported key length 2000, export 0.\n"));
    log.reset();
    // After the log is reset, a request for 1024 bits returns parameters and logs nothing.
    EXPECT_NE(nullptr, get_tmp_dh_callback(nullptr, 0, 1024));
    EXPECT_EQ("", log.text());
}
