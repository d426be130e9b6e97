/*
 * Keeps the processor's two cookie lists: cookies received in Cookie headers, and cookies to send
 * as Set-Cookie lines. Both are singly linked heap lists. A new key gets a record at the head,
 * while a key already present, as compared by zell_word_equal, is updated in place.
 * parse_cookie_header fills the received list, keeping only names that start with the configured
 * prefix and storing them without it. write_set_cookie_lines puts the prefix back in front of each
 * name it writes.
 */
#include "zell_http_data_processor.h"

#include <new>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_http_data_processor_text.h"
#include "zell_words.h"

namespace {

// Caps how many characters of a name or a value are kept. Longer text is still walked to its end
// but not stored.
const int32_t PAIR_LIMIT = ZELL_FIXED_STRING_CAPACITY - 1;

// A name ends at '=' or at any of these bytes. A value ends only at these bytes, so an '=' inside
// a value is kept.
int ends_pair(char c)
{
    return c == '\0' || c == ';' || c == ' ';
}

} // namespace

// Returns the first match from the head, which is the newest record, or null.
zell_http_cookie *zell_http_data_processor_oline::find_cookie(zell_http_cookie *list, const char *key)
{
    for (; list != nullptr; list = list->next) {
        if (zell_word_equal(list->key, key))
            return list;
    }
    return nullptr;
}

void zell_http_data_processor_oline::add_or_update_cookie(zell_http_cookie **list, const char *key,
                                                          const char *value, const char *domain, int32_t max_age,
                                                          int32_t secure)
{
    zell_http_cookie *cookie = find_cookie(*list, key);
    if (cookie == nullptr) {
        // The non-throwing form of new lets a failed allocation be logged while the cookie is
        // simply dropped.
        cookie = new (std::nothrow) zell_http_cookie;
        if (cookie == nullptr) {
            zell_debug_message("Error in zell_http_data_processor_oline::add_or_update_cookie(), memory allocation "
                               "fail.",
                               ZELL_MSG_RESOURCE);
            return;
        }
        // Putting the new record at the head keeps each list newest first.
        cookie->next = *list;
        *list = cookie;
        cookie->set_key(key);
    }
    // Value, domain, age and flag are refreshed for an existing record too. A value or domain that
    // does not fit keeps the text it had before.
    cookie->set_value(value);
    cookie->set_domain(domain);
    cookie->max_age = max_age;
    cookie->secure = secure;
}

int zell_http_data_processor_oline::set_cookie_prefix(const char *text)
{
    return zell_http_cookie::store_text(cookie_prefix, sizeof cookie_prefix, text, "set_cookie_prefix");
}

void zell_http_data_processor_oline::add_cookie_to_send(const char *key, const char *value, const char *domain,
                                                        int32_t max_age, int32_t secure)
{
    add_or_update_cookie(&cookies_to_send, key, value, domain, max_age, secure);
}

void zell_http_data_processor_oline::add_received_cookie(const char *key, const char *value)
{
    // Received cookies carry only a key and a value, so their domain is empty, their age is 0 and
    // they are not secure.
    add_or_update_cookie(&received_cookies, key, value, "", 0, 0);
}

void zell_http_data_processor_oline::expire_cookie(const char *key, const char *domain)
{
    // Replaces any queued value for the key with an empty one and Max-Age 0, which asks the peer
    // to drop the cookie.
    add_cookie_to_send(key, "", domain, 0, 0);
}

const char *zell_http_data_processor_oline::get_received_cookie(const char *key) const
{
    zell_http_cookie *cookie = find_cookie(received_cookies, key);
    // The pointer points into the record, so it stays valid only until that record is removed or
    // the processor is destroyed.
    return cookie != nullptr ? cookie->value : nullptr;
}

const char *zell_http_data_processor_oline::get_cookie_to_send(const char *key) const
{
    zell_http_cookie *cookie = find_cookie(cookies_to_send, key);
    return cookie != nullptr ? cookie->value : nullptr;
}

void zell_http_data_processor_oline::remove_received_cookie(const char *key)
{
    // Walking the link pointers removes a head record and an inner record the same way. Only the
    // first match is removed.
    for (zell_http_cookie **link = &received_cookies; *link != nullptr; link = &(*link)->next) {
        if (zell_word_equal((*link)->key, key)) {
            zell_http_cookie *found = *link;
            *link = found->next;
            delete found;
            return;
        }
    }
}

// Pairs are name[=value] separated by semicolons and spaces; the first "="
// splits a pair, so a value holds neither spaces nor semicolons.
int zell_http_data_processor_oline::parse_cookie_header(const char *text)
{
    if (text == nullptr)
        return 0;
    size_t prefix_length = strlen(cookie_prefix);
    int count = 0;
    while (*text != '\0') {
        // Separators between pairs are skipped, so "a=1;; b=2" still gives two pairs.
        while (*text == ';' || *text == ' ')
            text++;
        if (*text == '\0')
            break;
        zell_fixed_string name;
        zell_fixed_string value;
        for (; !ends_pair(*text) && *text != '='; text++) {
            if (name.length < PAIR_LIMIT)
                name.append_char(*text);
        }
        // A pair without '=' gets an empty value. For example, "a=1; b" stores a as "1" and b as
        // "".
        if (*text == '=') {
            for (text++; !ends_pair(*text); text++) {
                if (value.length < PAIR_LIMIT)
                    value.append_char(*text);
            }
        }
        // The whole prefix must match, so stripping it never runs past the name.
        if (!zell_http_starts_with(name.text, cookie_prefix))
            continue;
        // With prefix "app_", the pair "app_id=7" is stored as key "id" with value "7", while
        // "id=7" is skipped. With an empty prefix every name is kept as it is. The count only
        // covers stored pairs.
        add_received_cookie(name.text + prefix_length, value.text);
        count++;
    }
    return count;
}

void zell_http_data_processor_oline::write_set_cookie_lines(zell_fixed_string *message) const
{
    if (message == nullptr) {
        zell_debug_message("Error in zell_http_data_processor_oline::write_set_cookie_lines(), NULL message.",
                           ZELL_MSG_USAGE);
        return;
    }
    for (const zell_http_cookie *cookie = cookies_to_send; cookie != nullptr; cookie = cookie->next) {
        // With prefix "app_", key k, value v, domain d, age 60 and secure set, this yields
        // "Set-Cookie: app_k=v; Domain=d; Path=/; Max-Age=60; HttpOnly; Secure" followed by CR LF.
        zell_fixed_string line("Set-Cookie: ");
        line.append(cookie_prefix);
        line.append(cookie->key);
        line.append_char('=');
        line.append(cookie->value);
        line.append("; Domain=");
        line.append(cookie->domain);
        line.append("; Path=/;");
        line.append_printf(" Max-Age=%d;", cookie->max_age);
        line.append(" HttpOnly");
        if (cookie->secure)
            line.append("; Secure");
        line.append("\r\n");
        message->append(line.text);
    }
}
