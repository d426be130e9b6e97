#include "updater_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "launcher_exit.h"
#include "launcher_globals.h"
#include "launcher_log.h"
#include "launcher_mw.h"
#include "launcher_update_keys.h"
#include "ovu_manifest_signature_check.h"
#include "ovu_updater_run.h"
#include "zell_config_directory.h"
#include "zell_file_utils.h"
#include "zell_lock_file.h"
#include "zell_thread.h"

#ifndef SKIFF_UPDATE_HOST
#error "SKIFF_UPDATE_HOST names the update server; the build defines it."
#endif

static const char update_root_path[] = "/downloads/skiff_v3";
static const char remote_manifest_name[] = "manifest_linux64_executables.txt.gz";
// Signed mode only: the highest publication version accepted so far.
static const char accepted_version_name[] = "/accepted_version.txt";

std::atomic<int> updater_lock_fd(-1);
std::atomic<int> updater_started(0);
std::atomic<int> updater_done(0);
int updater_lock_error = 0;

zell_fixed_string updater_lock_path;

int prepare_updater_lock_path()
{
    const char *directory = zell_client_get_config_directory();
    updater_lock_path.clear();
    if (directory == nullptr)
        return 0;
    updater_lock_path.set(directory);
    updater_lock_path.append("/executables/lock.tmp");
    return zell_recursive_mkdir(updater_lock_path.text, 0700, nullptr);
}

int take_updater_lock()
{
    int fd = zell_lock_file_take(updater_lock_path.text);
    if (fd < 0) {
        updater_lock_error = errno == EWOULDBLOCK ? 0 : errno;
        return 0;
    }
    updater_lock_error = 0;
    // The client started later must not carry the descriptor (and with it
    // the lock) away.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    updater_lock_fd = fd;
    return 1;
}

// What one updater thread is started with; the thread owns and frees it.
struct updater_run_start {
    launcher_mw *window;
    int lock_fd;
};

void start_updater_thread(launcher_mw *window)
{
    updater_done = 0;
    updater_run_start *start = new updater_run_start{ window, updater_lock_fd };
    if (!zell_thread_create("executable updater", updater_thread_main, start)) {
        delete start;
        launcher_log(0, "Launcher failed to spawn download thread, aborting.\n");
        launcher_exit_now(1);
    }
    updater_started = 1;
    window->update_status_text();
}

void updater_run(launcher_mw *window, int lock_fd)
{
    const char *directory = zell_client_get_config_directory();
    zell_fixed_string temporary_path(directory);
    temporary_path.append("/executables/download.tmp");
    // A launcher built with keys trusts only them; should none of them read
    // back, it trusts no key at all rather than falling back to unsigned.
    static ovu_update_keys keys;
    zell_fixed_string state_path(directory);
    state_path.append(accepted_version_name);
    ovu_update_trust trust = { &keys, state_path.text };
    int signed_mode = skiff_update_keys_text[0] != '\0';
    if (signed_mode)
        ovu_read_public_keys(skiff_update_keys_text, &keys);
    run_executable_updater(window, SKIFF_UPDATE_HOST, update_root_path,
                           remote_manifest_name, local_manifest_path.text, executables_directory_path.text,
                           temporary_path.text, signed_mode ? &trust : nullptr);
    // The descriptor this run was started with, released before done is
    // set: once done, the B key may take the lock again into a new
    // descriptor, and record locks belong to the process, so a release after
    // that would drop the new run's lock too.
    zell_lock_file_release(lock_fd);
    updater_done = 1;
}

int64_t updater_thread_main(void *start)
{
    updater_run_start run = *static_cast<updater_run_start *>(start);
    delete static_cast<updater_run_start *>(start);
    updater_run(run.window, run.lock_fd);
    return 0;
}
