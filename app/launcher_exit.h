#ifndef LAUNCHER_EXIT_H
#define LAUNCHER_EXIT_H

// Ends the process at once with status, after flushing the standard streams.
// No static destructors run, so an updater thread still downloading never
// sees the paths and flags it reads torn down under it.
[[noreturn]] void launcher_exit_now(int status);

#endif
