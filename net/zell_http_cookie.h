#ifndef ZELL_HTTP_COOKIE_H
#define ZELL_HTTP_COOKIE_H

#include <stdint.h>

enum {
    ZELL_HTTP_COOKIE_KEY_CAPACITY = 64,
    ZELL_HTTP_COOKIE_DOMAIN_CAPACITY = 64,
    ZELL_HTTP_COOKIE_VALUE_CAPACITY = 256
};

// One cookie of an HTTP processor's lists; a heap record owned by the list
// that holds it (newest first).
class zell_http_cookie {
public:
    zell_http_cookie *next;
    int32_t secure;
    int32_t max_age;
    char key[ZELL_HTTP_COOKIE_KEY_CAPACITY];
    char domain[ZELL_HTTP_COOKIE_DOMAIN_CAPACITY];
    char value[ZELL_HTTP_COOKIE_VALUE_CAPACITY];

    zell_http_cookie();

    // Each refuses a text that does not fit (leaving the field unchanged);
    // a null text sets the empty text.
    int set_key(const char *text);
    int set_domain(const char *text);
    int set_value(const char *text);

    static void free_list(zell_http_cookie *list);
    // Copies a text that fits into a field of the given capacity; otherwise
    // logs "Error in zell_http_cookie::<setter>() - incoming string ..." and
    // leaves the field as it was.
    static int store_text(char *field, int capacity, const char *text, const char *setter);
};

#endif
