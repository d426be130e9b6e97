#ifndef ZELL_NET_ERROR_H
#define ZELL_NET_ERROR_H

#include <stdint.h>

// Network error codes shared by every layer above the socket. A result of 0
// or more is a success value; a negative result is one of these codes.
enum zell_net_error : int32_t {
    net_err_unknown = -1,
    net_err_none = -2,
    net_err_uninitialized = -10,
    net_err_bad_argument = -11,
    net_err_fault = -12,
    net_err_no_descriptors = -13,
    net_err_no_memory = -14,
    net_err_too_big = -15,
    net_err_address_in_use = -16,
    net_err_broken_pipe = -20,
    net_err_connection_reset = -21,
    net_err_host_down = -22,
    net_err_host_unreachable = -23,
    net_err_network_down = -24,
    net_err_network_unreachable = -25,
    net_err_network_reset = -26,
    net_err_would_block = -30,
    net_err_in_progress = -31,
    net_err_interrupted = -32,
    net_err_refused = -40,
    net_err_timeout = -41,
    net_err_already = -42,
    net_err_is_connected = -43,
    net_err_not_connected = -44
};

const char *zell_net_error_name(int32_t code);

// Maps the calling thread's errno to a network error code.
int32_t zell_net_error_from_errno();

// True for the codes that mean "nothing happened yet, try again later".
int zell_net_error_is_transient(int32_t code);

#endif
