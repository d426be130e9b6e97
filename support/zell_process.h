#ifndef ZELL_PROCESS_H
#define ZELL_PROCESS_H

// Replaces the process with the program at path (argv null-terminated, argv[0]
// the program's name). The environment, working directory and open
// descriptors pass on. Returns only on failure, after reporting it.
void zell_boot_exec(const char *path, char *const argv[]);

// Starts the program at path in a new session beside this process; returns 1
// when the child was started (it is not waited for), else 0.
int zell_fork_exec(const char *path, char *const argv[]);

// Opens a web address in Firefox through the shell and waits for the shell.
// Addresses the shell could interpret (quotes, backslash, "$", backquote,
// control characters) are refused.
int zell_http_fork(const char *address);

// Ends the process at once with status, after flushing the standard streams.
// Neither exit handlers nor static destructors run, so a thread still working
// never finds the state it uses torn down under it.
[[noreturn]] void zell_exit_now(int status);

// 1 when the executable image can't be opened or is under 100 bytes.
int zell_is_boot_file_bad(const char *path);

#endif
