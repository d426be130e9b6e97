// Arbitrary "Cookie:" header values through an HTTP processor's cookie lists.
// First byte: the length of the cookie prefix taken from the front of the
// rest (over-long prefixes are refused); the remainder is the header value.
// Every cookie taken is then looked up, answered, written and removed.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "zell_fixed_string.h"
#include "zell_http_data_processor.h"

namespace {

enum { PREFIX_LENGTH_LIMIT = 40 };

int list_length(const zell_http_cookie *list)
{
    int count = 0;
    for (; list != nullptr; list = list->next)
        count++;
    return count;
}

// Fields stay inside their capacity, terminated.
void check_fields(const zell_http_cookie *list)
{
    for (; list != nullptr; list = list->next) {
        if (strnlen(list->key, sizeof list->key) >= sizeof list->key ||
            strnlen(list->domain, sizeof list->domain) >= sizeof list->domain ||
            strnlen(list->value, sizeof list->value) >= sizeof list->value)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t prefix_length = data[0] % PREFIX_LENGTH_LIMIT;
    if (prefix_length > size - 1)
        prefix_length = size - 1;
    std::string prefix((const char *)data + 1, prefix_length);
    std::string header((const char *)data + 1 + prefix_length, size - 1 - prefix_length);

    zell_http_data_processor_oline processor;
    processor.set_cookie_prefix(prefix.c_str());
    int taken = processor.parse_cookie_header(header.c_str());
    int received = list_length(processor.received_cookies);
    if (taken < received)
        abort();
    check_fields(processor.received_cookies);

    for (const zell_http_cookie *cookie = processor.received_cookies; cookie != nullptr; cookie = cookie->next) {
        if (processor.get_received_cookie(cookie->key) == nullptr)
            abort();
        processor.add_cookie_to_send(cookie->key, cookie->value, cookie->value, cookie->max_age, taken & 1);
    }
    if (processor.received_cookies != nullptr)
        processor.expire_cookie(processor.received_cookies->key, "d");
    check_fields(processor.cookies_to_send);
    zell_fixed_string message;
    processor.write_set_cookie_lines(&message);
    if (message.length > ZELL_FIXED_STRING_CAPACITY)
        abort();

    for (int left = received; left > 0; left--)
        processor.remove_received_cookie(processor.received_cookies->key);
    if (processor.received_cookies != nullptr)
        abort();
    return 0;
}
