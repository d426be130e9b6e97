#include "zell_socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

// Reads the number at text, stopping at a dot or the end. Returns the count
// of digits read, 0 when none; the value saturates at 256.
int read_octet(const char *text, int *value)
{
    int digits = 0;
    *value = 0;
    while (text[digits] >= '0' && text[digits] <= '9') {
        if (*value < 256)
            *value = *value * 10 + (text[digits] - '0');
        if (*value > 256)
            *value = 256;
        digits++;
    }
    return digits;
}

}  // namespace

int zell_is_dotted_quad(const char *text)
{
    if (text == nullptr)
        return 0;
    int dots = 0;
    int digits = 0;
    const char *at = text;
    for (;;) {
        int value = 0;
        int count = read_octet(at, &value);
        if (count == 0 || value >= 256)
            return 0;
        digits += count;
        at += count;
        if (*at == '\0')
            break;
        if (*at != '.')
            return 0;
        dots++;
        at++;
    }
    return dots == 3 && digits >= 4 && digits <= 12;
}

int zell_resolve_host(const char *host, zell_socket_address *address)
{
    if (host == nullptr || address == nullptr) {
        zell_debug_message("Error in zell_resolve_host(), NULL argument.", ZELL_MSG_USAGE);
        return 0;
    }
    if (zell_is_dotted_quad(host)) {
        // inet_aton reads a leading zero as octal and so refuses "08.1.1.1";
        // inet_addr would give 255.255.255.255 for it as if it had worked.
        struct in_addr parsed;
        if (inet_aton(host, &parsed) == 0) {
            zell_fixed_string report;
            report.printf("Error in zell_resolve_host(), unable to parse address '%s'.", host);
            zell_debug_message(report.text, ZELL_MSG_MALFORMED);
            return 0;
        }
        address->sin_family = AF_INET;
        address->sin_addr = parsed;
        return 1;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return 0;
    const struct sockaddr_in *first = (const struct sockaddr_in *)found->ai_addr;
    address->sin_family = AF_INET;
    address->sin_addr = first->sin_addr;
    freeaddrinfo(found);
    return 1;
}
