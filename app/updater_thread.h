#ifndef UPDATER_THREAD_H
#define UPDATER_THREAD_H

#include <stdint.h>

#include <atomic>

#include "zell_fixed_string.h"

class launcher_mw;

// The launcher's side of the updater thread, shared by start-up and the main
// window's timer and B key. The flags are single words written by one thread
// and read by the other.

// Descriptor of the updater lock file, -1 until the lock was first taken.
// After a run it keeps the closed descriptor's number, so the timer does not
// start retrying the lock.
extern std::atomic<int> updater_lock_fd;
// 1 once an updater thread was started.
extern std::atomic<int> updater_started;
// 0 while an update runs, 1 when it is over and the lock released.
extern std::atomic<int> updater_done;

// "<config>/executables/lock.tmp", built once at start-up.
extern zell_fixed_string updater_lock_path;

// Builds updater_lock_path and creates the directories along it. 1 on
// success, 0 when there is no configuration directory or a directory can't be
// made.
int prepare_updater_lock_path();

// Takes the updater lock into updater_lock_fd; 1 when taken. When the lock is
// not free updater_lock_fd is left as it was, so a refused retake after a run
// does not send the timer back to waiting for the lock.
int take_updater_lock();

// Why the last take_updater_lock() failed: 0 when another process holds the
// lock, else the errno of opening the lock file (its directory could not be
// made, or the file can't be opened). GUI thread only.
extern int updater_lock_error;

// Starts the detached updater thread for window with the lock now held in
// updater_lock_fd; on failure the process ends with status 1.
void start_updater_thread(launcher_mw *window);

// One update run reporting to window, then the lock held in lock_fd released
// and updater_done set.
void updater_run(launcher_mw *window, int lock_fd);

// The thread's body: updater_run() with what start_updater_thread() gave it.
int64_t updater_thread_main(void *start);

#endif
