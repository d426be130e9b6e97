/*
 * Checks the error layer that turns errno into the library's negative net_err codes, gives each
 * code a text, and marks some codes as transient. The first test sets the global errno before each
 * call, because zell_net_error_from_errno takes no argument and reads errno itself. The other two
 * tests pass a code straight in. Each table row puts its input in the failure message, so one
 * wrong mapping names itself and the loop still goes on.
 */
#include "zell_net_error.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

TEST(NetErrorTest, ErrnoMapsByTheTable)
{
    struct errno_case {
        int error_number;
        int32_t code;
    };
    // Several errno values fold into one code: EBADF, EINVAL, EBADFD and ENOTSOCK all give
    // net_err_bad_argument, and EPIPE and ESHUTDOWN both give net_err_broken_pipe. ENOENT,
    // EADDRNOTAVAIL and the raw numbers 116, 4000 and -3 all expect net_err_unknown, while the raw
    // number 115 expects net_err_in_progress.
    const errno_case cases[] = {
        { 0, net_err_none },
        { ENOENT, net_err_unknown },
        { EBADF, net_err_bad_argument },
        { EINVAL, net_err_bad_argument },
        { EBADFD, net_err_bad_argument },
        { ENOTSOCK, net_err_bad_argument },
        { EFAULT, net_err_fault },
        { ENFILE, net_err_no_descriptors },
        { EMFILE, net_err_no_descriptors },
        { ENOMEM, net_err_no_memory },
        { ENOBUFS, net_err_no_memory },
        { EMSGSIZE, net_err_too_big },
        { EADDRINUSE, net_err_address_in_use },
        { EPIPE, net_err_broken_pipe },
        { ESHUTDOWN, net_err_broken_pipe },
        { ECONNABORTED, net_err_connection_reset },
        { ECONNRESET, net_err_connection_reset },
        { EHOSTDOWN, net_err_host_down },
        { EHOSTUNREACH, net_err_host_unreachable },
        { ENETDOWN, net_err_network_down },
        { ENETUNREACH, net_err_network_unreachable },
        { ENETRESET, net_err_network_reset },
        { EAGAIN, net_err_would_block },
        { ERESTART, net_err_would_block },
        { EINPROGRESS, net_err_in_progress },
        { EINTR, net_err_interrupted },
        { ECONNREFUSED, net_err_refused },
        { ETIMEDOUT, net_err_timeout },
        { EALREADY, net_err_already },
        { EISCONN, net_err_is_connected },
        { ENOTCONN, net_err_not_connected },
        { EADDRNOTAVAIL, net_err_unknown },
        { 115, net_err_in_progress },
        { 116, net_err_unknown },
        { 4000, net_err_unknown },
        { -3, net_err_unknown },
    };
    for (const errno_case &entry : cases) {
        // errno is set just before the call, and nothing between the two statements may change it,
        // since the mapping reads errno directly.
        errno = entry.error_number;
        EXPECT_EQ(entry.code, zell_net_error_from_errno()) << "errno " << entry.error_number;
    }
}

TEST(NetErrorTest, EveryCodeHasItsText)
{
    struct name_case {
        int32_t code;
        const char *text;
    };
    // Codes with text sit in runs from -10 to -16, -20 to -26, -30 to -32 and -40 to -44, plus -2
    // for no error. The sampled values in the gaps between the runs, -1 and above, and -45 all
    // read "unknown error".
    const name_case cases[] = {
        { 1, "unknown error" },
        { 0, "unknown error" },
        { -1, "unknown error" },
        { -2, "no error" },
        { -3, "unknown error" },
        { -9, "unknown error" },
        { -10, "network socket subsystem uninitialized" },
        { -11, "bad function argument" },
        { -12, "address/segmentation fault" },
        { -13, "out of file descriptors" },
        { -14, "oom or buffer space" },
        { -15, "data too big for operation" },
        { -16, "address in use" },
        { -17, "unknown error" },
        { -19, "unknown error" },
        { -20, "broken network pipe" },
        { -21, "connection aborted/reset" },
        { -22, "remote host down" },
        { -23, "remote host unreachable" },
        { -24, "network down" },
        { -25, "network unreachable" },
        { -26, "network was reset" },
        { -27, "unknown error" },
        { -29, "unknown error" },
        { -30, "would block" },
        { -31, "in progress" },
        { -32, "interrupted" },
        { -33, "unknown error" },
        { -35, "unknown error" },
        { -39, "unknown error" },
        { -40, "connection refused" },
        { -41, "timeout" },
        { -42, "already done" },
        { -43, "already is connected" },
        { -44, "is not connected" },
        { -45, "unknown error" },
    };
    for (const name_case &entry : cases)
        EXPECT_EQ(std::string(entry.text), zell_net_error_name(entry.code)) << "code " << entry.code;
}

TEST(NetErrorTest, OnlyFourCodesAreTransient)
{
    // The loop covers -50 to 1, so every named code and the values around it are checked. Only -2,
    // -30, -31 and -32 may report transient; the name table calls them no error, would block, in
    // progress and interrupted.
    for (int32_t code = -50; code <= 1; code++) {
        bool transient = code == -2 || code == -30 || code == -31 || code == -32;
        EXPECT_EQ(transient, zell_net_error_is_transient(code) != 0) << "code " << code;
    }
}
