/*
 * Stores and frees the heap cookie records behind the processor's cookie lists. All three setters
 * go through store_text, which copies only a text shorter than the field's capacity, and refuses a
 * longer one by logging it and leaving the old contents. free_list walks a list through next and
 * deletes each record.
 */
#include "zell_http_cookie.h"

#include <string.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

int zell_http_cookie::store_text(char *field, int capacity, const char *text, const char *setter)
{
    if (text == nullptr)
        text = "";
    size_t length = strlen(text);
    // A text must leave room for its terminator. For a 64-byte key, a 63-character text fits and a
    // 64-character one is refused.
    if (length >= (size_t)capacity) {
        zell_fixed_string message;
        message.set("Error in zell_http_cookie::");
        message.append(setter);
        message.append("() - incoming string '");
        message.append(text);
        message.append("' too long.");
        zell_debug_message(message.text, ZELL_MSG_RUNTIME);
        return 0;
    }
    // Copying length + 1 bytes brings the terminator along, so the field is always a complete
    // string after a successful store.
    memcpy(field, text, length + 1);
    return 1;
}

zell_http_cookie::zell_http_cookie() : next(nullptr), secure(0), max_age(0)
{
    key[0] = '\0';
    domain[0] = '\0';
    value[0] = '\0';
}

int zell_http_cookie::set_key(const char *text)
{
    return store_text(key, sizeof key, text, "set_key");
}

int zell_http_cookie::set_domain(const char *text)
{
    return store_text(domain, sizeof domain, text, "set_domain");
}

int zell_http_cookie::set_value(const char *text)
{
    return store_text(value, sizeof value, text, "set_value");
}

void zell_http_cookie::free_list(zell_http_cookie *list)
{
    while (list != nullptr) {
        // The link is read before the delete, because the record can no longer be read once it is
        // freed.
        zell_http_cookie *next = list->next;
        delete list;
        list = next;
    }
}
