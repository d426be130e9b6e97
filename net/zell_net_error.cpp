/*
 * Turns the calling thread's errno into the negative zell_net_error codes and turns those codes
 * into short text. A compile-time table indexed by errno value holds the code for each errno, and
 * a second table pairs each code with its text. zell_net_error_is_transient sorts the codes into
 * retry-later and real failures.
 */
#include "zell_net_error.h"

#include <errno.h>

namespace {

// errno values at or beyond this size are not kept in the table and map to net_err_unknown.
enum { ERRNO_TABLE_SIZE = 116 };

struct net_error_text {
    int32_t code;
    const char *text;
};

// Searched in order by zell_net_error_name; net_err_unknown has no entry, so it gets the fallback
// "unknown error".
const net_error_text error_texts[] = {
    { net_err_none, "no error" },
    { net_err_uninitialized, "network socket subsystem uninitialized" },
    { net_err_bad_argument, "bad function argument" },
    { net_err_fault, "address/segmentation fault" },
    { net_err_no_descriptors, "out of file descriptors" },
    { net_err_no_memory, "oom or buffer space" },
    { net_err_too_big, "data too big for operation" },
    { net_err_address_in_use, "address in use" },
    { net_err_broken_pipe, "broken network pipe" },
    { net_err_connection_reset, "connection aborted/reset" },
    { net_err_host_down, "remote host down" },
    { net_err_host_unreachable, "remote host unreachable" },
    { net_err_network_down, "network down" },
    { net_err_network_unreachable, "network unreachable" },
    { net_err_network_reset, "network was reset" },
    { net_err_would_block, "would block" },
    { net_err_in_progress, "in progress" },
    { net_err_interrupted, "interrupted" },
    { net_err_refused, "connection refused" },
    { net_err_timeout, "timeout" },
    { net_err_already, "already done" },
    { net_err_is_connected, "already is connected" },
    { net_err_not_connected, "is not connected" },
};

struct errno_code_table {
    // Zero-initialised here so every slot has a value before the constructor fills it, as a
    // constexpr constructor needs.
    int32_t codes[ERRNO_TABLE_SIZE] = {};

    // Built from the errno values by name, so the table stays right on any
    // errno numbering and every unlisted slot reads "unknown error". Built
    // at compile time, so it is ready before any static constructor runs.
    constexpr errno_code_table()
    {
        for (int32_t &code : codes)
            code = net_err_unknown;
        // An errno of 0 means no error was recorded, not an unknown one.
        codes[0] = net_err_none;
        set(EBADF, net_err_bad_argument);
        set(EINVAL, net_err_bad_argument);
        set(EBADFD, net_err_bad_argument);
        set(ENOTSOCK, net_err_bad_argument);
        set(EFAULT, net_err_fault);
        set(ENFILE, net_err_no_descriptors);
        set(EMFILE, net_err_no_descriptors);
        set(ENOMEM, net_err_no_memory);
        set(ENOBUFS, net_err_no_memory);
        set(EMSGSIZE, net_err_too_big);
        set(EADDRINUSE, net_err_address_in_use);
        set(EPIPE, net_err_broken_pipe);
        set(ESHUTDOWN, net_err_broken_pipe);
        set(ECONNABORTED, net_err_connection_reset);
        set(ECONNRESET, net_err_connection_reset);
        set(EHOSTDOWN, net_err_host_down);
        set(EHOSTUNREACH, net_err_host_unreachable);
        set(ENETDOWN, net_err_network_down);
        set(ENETUNREACH, net_err_network_unreachable);
        set(ENETRESET, net_err_network_reset);
        set(EAGAIN, net_err_would_block);
        set(EWOULDBLOCK, net_err_would_block);
        set(ERESTART, net_err_would_block);
        set(EINPROGRESS, net_err_in_progress);
        set(EINTR, net_err_interrupted);
        set(ECONNREFUSED, net_err_refused);
        set(ETIMEDOUT, net_err_timeout);
        set(EALREADY, net_err_already);
        set(EISCONN, net_err_is_connected);
        set(ENOTCONN, net_err_not_connected);
    }

    constexpr void set(int error_number, int32_t code)
    {
        // An errno value outside the table is dropped, so it keeps reading net_err_unknown instead
        // of writing past the array.
        if (error_number >= 0 && error_number < ERRNO_TABLE_SIZE)
            codes[error_number] = code;
    }
};

// Built during compilation, so the table is ready before any static constructor runs.
constexpr errno_code_table errno_codes;

}  // namespace

const char *zell_net_error_name(int32_t code)
{
    // A linear scan suffices; the first entry with a matching code wins.
    for (const net_error_text &entry : error_texts) {
        if (entry.code == code)
            return entry.text;
    }
    return "unknown error";
}

int32_t zell_net_error_from_errno()
{
    // errno is read once, so a later call cannot change the value that is checked and looked up.
    int error_number = errno;
    if (error_number < 0 || error_number >= ERRNO_TABLE_SIZE)
        return net_err_unknown;
    return errno_codes.codes[error_number];
}

int zell_net_error_is_transient(int32_t code)
{
    // net_err_none, which comes from an errno of 0, counts as transient along with the three retry
    // codes; every other code, including net_err_unknown, does not.
    return code == net_err_none || code == net_err_would_block || code == net_err_in_progress ||
           code == net_err_interrupted;
}
