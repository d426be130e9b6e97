/*
 * Starts other programs: it replaces the current process with an image, launches one detached in a
 * child, opens an address with an external command through the shell, and checks that a boot image
 * is big enough. Each image is made executable for its owner before it runs. Standard streams are
 * flushed before fork, exec and _exit, so buffered output is neither lost nor written twice.
 * Failures are reported through zell_debug_message with the call's result and errno.
 */
#include "zell_process.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zell_debug_log.h"
#include "zell_debug_report.h"
#include "zell_fixed_string.h"

namespace {

enum {
    HTTP_COMMAND_SIZE = 1024,
    MINIMUM_BOOT_IMAGE_SIZE = 100
};

// "Error in <function>(), <what> failed.  Return code R, error code E. Filename: P"
void report_call_failure(const char *function, const char *what, int result, int error_number,
                         const char *path)
{
    zell_fixed_string message;
    message.printf("Error in %s(), %s failed.  Return code %d, error code %d.", function, what,
                   result, error_number);
    message.append(" Filename: ");
    message.append(path);
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
}

// Returns 1 and reports which argument is missing, checking the path first.
int null_arguments(const char *function, const char *path, char *const argv[])
{
    if (path != nullptr && argv != nullptr)
        return 0;
    zell_fixed_string message;
    message.printf("Error in %s(), NULL %s.", function, path == nullptr ? "path" : "argv");
    zell_debug_message(message.text, ZELL_MSG_USAGE);
    return 1;
}

int make_executable(const char *function, const char *path)
{
    // Mode 0700 replaces all earlier permission bits, so only the owner may read, write or run the
    // file.
    int result = chmod(path, 0700);
    if (result == 0)
        return 1;
    report_call_failure(function, "chmod", result, errno, path);
    return 0;
}

int is_shell_safe(const char *address)
{
    for (const unsigned char *p = (const unsigned char *)address; *p != '\0'; p++) {
        // Rejects the characters that keep a special meaning inside double quotes, plus control
        // characters and DEL; "a$b" is refused and "a b" passes.
        if (*p == '"' || *p == '\\' || *p == '$' || *p == '`' || *p < 32 || *p == 127)
            return 0;
    }
    return 1;
}

}  // namespace

void zell_boot_exec(const char *path, char *const argv[])
{
    if (null_arguments("zell_boot_exec", path, argv))
        return;
    if (!make_executable("zell_boot_exec", path))
        return;
    zell_debug_report("zell_boot_exec() - trying to boot image '", path, "'", ZELL_MSG_VERBOSE);
    zell_debug_write_waiting_dots();
    fflush(nullptr);
    // execv returns only on failure, so what follows always reports an error.
    int result = execv(path, argv);
    report_call_failure("zell_boot_exec", "exec", result, errno, path);
    fflush(nullptr);
}

void zell_exit_now(int status)
{
    zell_debug_write_waiting_dots();
    fflush(nullptr);
    // _exit skips exit handlers and stdio flushing, hence the flush above.
    _exit(status);
}

int zell_fork_exec(const char *path, char *const argv[])
{
    if (null_arguments("zell_fork_exec", path, argv))
        return 0;
    if (!make_executable("zell_fork_exec", path))
        return 0;
    zell_debug_report("zell_fork_exec() - trying to run image '", path, "'", ZELL_MSG_VERBOSE);
    // Flushing before fork keeps buffered output from being written once by each process.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        report_call_failure("zell_fork_exec", "fork", (int)child, errno, path);
        fflush(nullptr);
        return 0;
    }
    if (child > 0)
        return 1;
    // The child starts its own session, which detaches it from the launcher's controlling
    // terminal.
    setsid();
    execv(path, argv);
    report_call_failure("zell_fork_exec", "exec", (int)child, errno, path);
    fflush(nullptr);
    // _exit: the child must not run the launcher's exit handlers, which
    // belong to the parent (they would close or remove the parent's files).
    _exit(1);
}

int zell_http_fork(const char *address)
{
    if (address == nullptr) {
        zell_debug_message("Error in zell_http_fork(), NULL address.", ZELL_MSG_USAGE);
        return 0;
    }
    if (!is_shell_safe(address)) {
        zell_debug_report("Error in zell_http_fork(), address '", address,
                      "' holds characters the shell would interpret.", ZELL_MSG_USAGE);
        return 0;
    }
    char command[HTTP_COMMAND_SIZE];
    // An address too long for the buffer is cut by snprintf.
    snprintf(command, sizeof command, "firefox \"%s\"", address);
    int status = system(command);
    // Zero in the low seven bits means the command ended without being killed by a signal; its
    // exit code is not checked.
    if (status != -1)
        return (status & 0x7f) == 0 ? 1 : 0;
    // ECHILD, where system could not collect the command's status, is counted as success.
    if (errno == ECHILD)
        return 1;
    zell_fixed_string message;
    message.printf("zell_http_fork() failed with errno %d.", errno);
    zell_debug_message(message.text, ZELL_MSG_RUNTIME);
    return 0;
}

int zell_is_boot_file_bad(const char *path)
{
    if (path == nullptr) {
        zell_debug_message("Error in zell_is_boot_file_bad(), NULL path.", ZELL_MSG_USAGE);
        return 1;
    }
    FILE *image = fopen(path, "rb");
    if (image == nullptr) {
        zell_debug_report("zell_is_boot_file_bad() - cannot open image file '", path, "'.",
                      ZELL_MSG_VERBOSE);
        return 1;
    }
    long size = -1;
    // If fseek or ftell fails, the size stays negative and the file counts as bad.
    if (fseek(image, 0, SEEK_END) == 0)
        size = ftell(image);
    fclose(image);
    if (size >= MINIMUM_BOOT_IMAGE_SIZE)
        return 0;
    zell_debug_report("zell_is_boot_file_bad() - image '", path, "' is too small to be valid.",
                  ZELL_MSG_RUNTIME);
    return 1;
}
