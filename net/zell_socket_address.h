#ifndef ZELL_SOCKET_ADDRESS_H
#define ZELL_SOCKET_ADDRESS_H

#include <netinet/in.h>

// The IPv4 socket address: family, port and address in network byte order,
// eight zero bytes.
typedef struct sockaddr_in zell_socket_address;

// True when the text is an IPv4 literal of four decimal numbers below 256.
int zell_is_dotted_quad(const char *text);

// Fills family and address of the record from an IPv4 literal or, for any
// other name, from the system resolver; the port is left alone. 1 on
// success, 0 when the host does not resolve (the record is then unchanged).
int zell_resolve_host(const char *host, zell_socket_address *address);

#endif
