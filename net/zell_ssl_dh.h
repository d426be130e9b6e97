#ifndef ZELL_SSL_DH_H
#define ZELL_SSL_DH_H

#include <openssl/ssl.h>

// Ephemeral Diffie-Hellman parameters for a server: a safe prime of exactly
// key_length bits (512, 768, 1024, 1536, 2048, 3072 or 4096) with generator
// 2, built on first use and kept for the life of the process. Returns none
// for any other length. The result stays owned by the cache.
EVP_PKEY *get_tmp_dh_callback(SSL *connection, int is_export, int key_length);

// The context's certificate callback that gives a server handshake its
// parameters from get_tmp_dh_callback, sized to the strength of the server's
// key; it runs before the cipher is chosen. A certificate callback of one's
// own can call it to keep those parameters.
int zell_ssl_select_dh_parameters(SSL *connection, void *arg);

// Makes every server handshake of the context take its parameters from
// get_tmp_dh_callback. It takes the context's certificate callback slot, so
// init_ssl installs it before the start-up hook, which may install its own.
int zell_ssl_install_dh_callback(SSL_CTX *context);

#endif
