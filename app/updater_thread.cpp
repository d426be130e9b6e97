#include "updater_thread.h"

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
    if (fd < 0)
        return 0;
    // The client may be started between the end of a run and the release of
    // the lock; it must not carry the lock (and the descriptor) away with it.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    updater_lock_fd = fd;
    return 1;
}

void start_updater_thread(launcher_mw *window)
{
    updater_done = 0;
    if (!zell_thread_create("executable updater", updater_thread_main, window)) {
        launcher_log(0, "Launcher failed to spawn download thread, aborting.\n");
        launcher_exit_now(1);
    }
    updater_started = 1;
    window->update_status_text();
}

int64_t updater_thread_main(void *window)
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
    run_executable_updater(static_cast<launcher_mw *>(window), SKIFF_UPDATE_HOST, update_root_path,
                           remote_manifest_name, local_manifest_path.text, executables_directory_path.text,
                           temporary_path.text, signed_mode ? &trust : nullptr);
    updater_done = 1;
    zell_lock_file_release(updater_lock_fd);
    return 0;
}
