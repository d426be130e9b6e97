/*
 * Builds the process-wide TLS context from settings collected beforehand: a cipher list picked by
 * the ssl_*_ciphers setters, certificate, key and chain file names copied into fixed slots, and a
 * linked list of extra chain files. The setters take effect only at the next init_ssl, which
 * creates a new context, applies options and the cipher list, installs the Diffie-Hellman
 * certificate callback, runs the optional hook, then loads chain files, certificate and private
 * key in that order. Any failure logs the library's error text and returns 0, and the new context
 * stays in zell_ssl_context as far as it got.
 */
#include "zell_ssl_startup.h"

#include <openssl/err.h>
#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"
#include "zell_ssl_dh.h"

SSL_CTX *zell_ssl_context = nullptr;

namespace {

// Room for 511 characters and the terminator.
enum { SSL_FILE_NAME_SIZE = 512 };

// The default: strong suites in order of strength, with the anonymous ones removed.
const char forbid_anonymous_ciphers[] = "HIGH:@STRENGTH:!aNULL";
const char high_ciphers[] = "HIGH:@STRENGTH";
const char allow_anonymous_ciphers[] = "aNULL:HIGH:@STRENGTH";

struct ssl_file_name {
    char text[SSL_FILE_NAME_SIZE];
};

struct ssl_extra_chain_file {
    char *name;
    ssl_extra_chain_file *next;
};

ssl_file_name chain_file;
ssl_file_name certificate_file;
ssl_file_name private_key_file;
// New names go in at the front, so loading walks them newest first; each name is a heap copy owned
// by its link.
ssl_extra_chain_file *extra_chain_files = nullptr;
void (*init_hook)() = nullptr;

void set_file_name(ssl_file_name *slot, const char *name)
{
    // Emptied first, so a null name gives the empty text and an overlong one is cut at 511
    // characters, always terminated.
    slot->text[0] = '\0';
    if (name != nullptr)
        strncat(slot->text, name, SSL_FILE_NAME_SIZE - 1);
}

// Logs the oldest error of the library's queue and answers init_ssl's failure.
int fail_with_library_error()
{
    char text[256];
    // ERR_get_error removes that oldest error from the queue as it is read.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    zell_debug_message(text, ZELL_MSG_RESOURCE);
    return 0;
}

int fail_with_file(const char *format, const char *name)
{
    zell_fixed_string message;
    message.printf(format, name);
    zell_debug_message(message.text, ZELL_MSG_RESOURCE);
    // The file message is logged first, then the library's own reason.
    return fail_with_library_error();
}

int load_chain_files(SSL_CTX *context)
{
    // An empty chain name skips that step; chain files go into the context's verification store.
    if (chain_file.text[0] != '\0' && SSL_CTX_load_verify_file(context, chain_file.text) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server certificate chain from file '%s'.",
                              chain_file.text);
    for (ssl_extra_chain_file *extra = extra_chain_files; extra != nullptr; extra = extra->next) {
        if (SSL_CTX_load_verify_file(context, extra->name) != 1)
            return fail_with_file(
                "Error in init_ssl(), unable to load server extra certificate chain from file '%s'.", extra->name);
    }
    return 1;
}

}  // namespace

// Read only by init_ssl and by each new TLS connection, so a change after start-up affects only
// connections made later.
const char *zell_ssl_cipher_list = forbid_anonymous_ciphers;

int init_ssl()
{
    if (!OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr))
        return fail_with_library_error();
    // Errors left by earlier calls would be reported as this start-up's.
    ERR_clear_error();
    // TLS_method lets both sides settle on the highest version they share.
    SSL_CTX *context = SSL_CTX_new(TLS_method());
    if (context == nullptr)
        return fail_with_library_error();
    // A repeated start-up replaces the context; live connections hold their
    // own reference to the old one.
    SSL_CTX_free(zell_ssl_context);
    zell_ssl_context = context;
    // SSL 2 is gone from the library; switch off the oldest protocol it has.
    SSL_CTX_set_options(context, SSL_OP_NO_SSLv3);
    if (SSL_CTX_set_cipher_list(context, zell_ssl_cipher_list) != 1)
        return fail_with_library_error();
    // The parameters' callback goes in first: a certificate callback that the
    // hook installs is the hook's to keep, and it may chain to ours.
    zell_ssl_install_dh_callback(context);
    if (init_hook != nullptr)
        init_hook();
    if (!load_chain_files(context))
        return 0;
    // The certificate is loaded before the key so the library can check that the two match.
    if (certificate_file.text[0] != '\0' &&
        SSL_CTX_use_certificate_file(context, certificate_file.text, SSL_FILETYPE_PEM) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server certificate from file '%s'.",
                              certificate_file.text);
    if (private_key_file.text[0] != '\0' &&
        SSL_CTX_use_PrivateKey_file(context, private_key_file.text, SSL_FILETYPE_PEM) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server private key from file '%s'.",
                              private_key_file.text);
    return 1;
}

void ssl_forbid_anonymous_ciphers()
{
    zell_ssl_cipher_list = forbid_anonymous_ciphers;
}

void ssl_use_high_ciphers()
{
    zell_ssl_cipher_list = high_ciphers;
}

void ssl_allow_anonymous_ciphers()
{
    zell_ssl_cipher_list = allow_anonymous_ciphers;
}

void set_ssl_chain_file(const char *name)
{
    set_file_name(&chain_file, name);
}

void set_ssl_certificate_file(const char *name)
{
    set_file_name(&certificate_file, name);
}

void set_ssl_private_key_file(const char *name)
{
    set_file_name(&private_key_file, name);
}

void add_ssl_extra_chain_file(const char *name)
{
    if (name == nullptr)
        return;
    ssl_extra_chain_file *extra = (ssl_extra_chain_file *)malloc(sizeof *extra);
    char *copy = strdup(name);
    // Both allocations are released together on failure; free of null does nothing.
    if (extra == nullptr || copy == nullptr) {
        zell_debug_message("Error in add_ssl_extra_chain_file(), out of memory.", ZELL_MSG_RESOURCE);
        free(extra);
        free(copy);
        return;
    }
    extra->name = copy;
    extra->next = extra_chain_files;
    extra_chain_files = extra;
}

void clear_ssl_extra_chain_files()
{
    // Frees each name and its link, leaving the list empty for new additions.
    while (extra_chain_files != nullptr) {
        ssl_extra_chain_file *next = extra_chain_files->next;
        free(extra_chain_files->name);
        free(extra_chain_files);
        extra_chain_files = next;
    }
}

// Only one hook is kept; a later call replaces it and null removes it.
void set_ssl_init_hook(void (*hook)())
{
    init_hook = hook;
}
