#ifndef BOOT_SELECTION_H
#define BOOT_SELECTION_H

// Hands the launcher's process over to the newest installed client
// executable whose previous start is not recorded as failed. The crash-detect
// file names the executable started last; a later run that finds that name
// again takes the start to have failed and prefers older images.

// Asked to close the launcher window when nothing is installed; user_data is
// passed back as the first argument. Once asked, the caller must not start
// another boot attempt.
typedef void (*boot_close_callback)(void *user_data);

// Stores the callback that boot_newest_executable() uses to close the window;
// a null callback is skipped.
void boot_set_close_callback(boot_close_callback callback, void *user_data);

// Rebuilds executable_list from the local manifest: installed files only,
// newest (byte-wise last) name first, "beta" names only in beta test mode.
void load_executable_list();

// Records the name about to be started in the crash-detect file.
void write_crash_detect_file(const char *name);

// Tries the listed executables in order; a successful start never returns.
// Returns when none could be started, or after asking for the window to close
// when none is installed. A quiet pass repeats one that failed and logged
// every step: it logs none of its steps, only that nothing is installed.
void boot_newest_executable(int quiet);

#endif
