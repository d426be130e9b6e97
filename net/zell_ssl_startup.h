#ifndef ZELL_SSL_STARTUP_H
#define ZELL_SSL_STARTUP_H

#include <openssl/ssl.h>

// The process-wide TLS context every connection is made from; none until
// init_ssl has built it.
extern SSL_CTX *zell_ssl_context;

// The cipher list given to the context and to every new connection; one of
// the texts the ssl_*_ciphers selectors choose.
extern const char *zell_ssl_cipher_list;

// Starts the TLS library and builds zell_ssl_context from the settings below.
// 1 on success, 0 on failure (logged).
int init_ssl();

void ssl_forbid_anonymous_ciphers();
void ssl_use_high_ciphers();
void ssl_allow_anonymous_ciphers();

// File names for a server built on this library; each keeps at most 511
// characters, and a null name sets the empty text.
void set_ssl_chain_file(const char *name);
void set_ssl_certificate_file(const char *name);
void set_ssl_private_key_file(const char *name);
// Extra trusted chain files, loaded newest first; a null name is ignored.
void add_ssl_extra_chain_file(const char *name);
void clear_ssl_extra_chain_files();

// Called by init_ssl once the context has its cipher list.
void set_ssl_init_hook(void (*hook)());

#endif
