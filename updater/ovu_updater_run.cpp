/*
 * Runs one updater pass: fetches the remote manifest, optionally behind signature checks, picks
 * which entries to install and hands them to a file updater. The remaining functions are console
 * and progress callbacks wired into the fetch and the file updater. verbose_printing switches
 * between percentage lines and dots with reasons, last_percent_print_time throttles percentage
 * lines, and beta_query, set by the app, decides whether beta entries are wanted.
 */
#include "ovu_updater_run.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "http_fetch_remote_manifest_data.h"
#include "ovu_file_updater.h"
#include "ovu_manifest_signature_check.h"
#include "zell_debug_log.h"
#include "zell_file_utils.h"
#include "zell_fixed_string.h"
#include "zell_string_list.h"

int32_t verbose_printing = 0;
int32_t last_percent_print_time = 0;

static int (*beta_query)(void) = nullptr;

void ovu_set_beta_query(int (*query)(void))
{
    beta_query = query;
}

static int beta_test_enabled()
{
    return beta_query != nullptr && beta_query() != 0;
}

static int32_t now_seconds()
{
    return (int32_t)time(nullptr);
}

void report_overall_progress(void *receiver, double done, double in_all)
{
    // A non-positive total divides by 1 instead of 0. For example, done 30 of 120 gives 25.0.
    double percent = done * 100 / (in_all > 0 ? in_all : 1);
    if (receiver != nullptr)
        ((ovu_progress_receiver *)receiver)->set_download_progress(percent);
    // The receiver sees every call, but the console gets at most one line per clock second, and
    // only in non-verbose mode, where dots are not printed.
    int32_t now = now_seconds();
    if (now == last_percent_print_time)
        return;
    if (!verbose_printing && debug_level >= 1)
        zell_debug_printf("%5.1f%% complete.\n", percent);
    last_percent_print_time = now;
}

void print_run_message(const char *text)
{
    if (debug_level >= 1)
        zell_debug_printf("%s\n", text);
    // Flushes all streams even when nothing was printed.
    fflush(nullptr);
}

void print_updater_message(void *, const char *text)
{
    if (debug_level >= 1)
        zell_debug_printf("%s\n", text);
}

void print_fetch_progress(void *, int32_t received, int32_t expected)
{
    // One dot per call, and the final call, where received equals expected, ends the line.
    if (debug_level >= 1)
        zell_debug_printf(received == expected ? ".\n" : ".");
    fflush(nullptr);
}

void print_file_progress(void *, int32_t received, int32_t expected)
{
    if (!verbose_printing || debug_level < 1)
        return;
    if (received == expected) {
        zell_debug_printf(".\n");
        return;
    }
    // Flushes only when zell_debug_progress_dot returns non-zero.
    if (zell_debug_progress_dot())
        fflush(nullptr);
}

static void print_named_message(const char *before, const char *name, const char *after)
{
    zell_fixed_string text(before);
    text.append(name);
    text.append(after);
    print_run_message(text.text);
}

static void print_summary(const char *host, const char *root_path, const char *list_name,
                          const char *local_manifest, const char *destination, const char *temporary_file)
{
    zell_debug_printf("Filesystem updater -------\n");
    zell_debug_printf("Server name:       %s\n", host ? host : "(null)");
    zell_debug_printf("Root path:         %s\n", root_path ? root_path : "(null)");
    zell_debug_printf("Remote file list:  %s\n", list_name ? list_name : "(null)");
    zell_debug_printf("Local manifest:    %s\n", local_manifest ? local_manifest : "(null)");
    zell_debug_printf("Destination path:  %s\n", destination ? destination : "(null)");
    zell_debug_printf("Temporary file:    %s\n", temporary_file ? temporary_file : "(null)");
}

// Whether the installed file exists with a size other than the published one.
static int installed_size_differs(const ovu_manifest_entry *entry, const char *destination)
{
    zell_fixed_string local_path;
    ovu_join_local_path(&local_path, destination, entry->name);
    zell_file_info info;
    // A missing file or a non-file counts as "no difference", so it is not forced here; it is only
    // reported in verbose mode.
    int is_file = zell_filename_get_file_info(local_path.text, &info) != 0 && info.is_file;
    if (is_file && info.size != (int64_t)entry->size)
        return 1;
    if (!is_file && verbose_printing)
        print_named_message("No backing file for '", local_path.text, "'.");
    return 0;
}

void ovu_choose_update_files(ovu_file_updater *updater, const ovu_manifest_entry *remote,
                             const char *destination, zell_string_list *chosen)
{
    if (updater == nullptr || chosen == nullptr) {
        zell_debug_message("Error in ovu_choose_update_files(), NULL updater or list.", ZELL_MSG_USAGE);
        return;
    }
    // Each flag is cleared after the first named entry of its kind, whatever was decided for it.
    // So only the first ordinary entry and the first beta entry in server order can be chosen
    // through the pending branches. For example, if ordinary A is up to date and ordinary B
    // changed, B is not chosen unless its size differs or its install is unrecorded.
    int ordinary_pending = 1;
    int beta_pending = 1;
    for (; remote != nullptr; remote = remote->next) {
        if (remote->name == nullptr) {
            print_run_message("Error in run_executable_updater(), got null filename?");
            // A nameless entry is skipped before the flags are touched, so it does not use up a
            // kind's first slot.
            continue;
        }
        // Any name containing "beta" counts as a beta build.
        int is_beta = strstr(remote->name, "beta") != nullptr;
        if (installed_size_differs(remote, destination)) {
            if (verbose_printing)
                print_named_message("File '", remote->name, "' had different expected size, forcing update.");
            chosen->append((const char *)remote);
        } else if (updater->is_unrecorded_install(remote)) {
            if (verbose_printing)
                print_named_message("File '", remote->name, "' is installed but not in the manifest, forcing update.");
            chosen->append((const char *)remote);
        } else if (!updater->needs_update(remote)) {
            if (verbose_printing)
                print_named_message("File '", remote->name, "' up to date.");
        } else if (is_beta && beta_pending && beta_test_enabled()) {
            if (verbose_printing)
                print_named_message("Found first beta file '", remote->name, "'.");
            chosen->append((const char *)remote);
        } else if (!is_beta && ordinary_pending) {
            if (verbose_printing)
                print_named_message("Found first file '", remote->name, "'.");
            chosen->append((const char *)remote);
        }
        if (is_beta)
            beta_pending = 0;
        else
            ordinary_pending = 0;
    }
}

// Sets up the file updater, chooses the files and installs them. 1 when it
// got as far as choosing files.
static int update_files(ovu_progress_receiver *receiver, const char *host, const char *root_path,
                        const ovu_manifest_entry *records, const char *local_manifest,
                        const char *destination, const char *temporary_file, int check_hashes)
{
    ovu_file_updater updater;
    // Hash checking follows signed mode: run_executable_updater passes whether trust was given.
    updater.check_hashes = check_hashes != 0;
    updater.user_data = receiver;
    updater.file_progress_callback = print_file_progress;
    updater.overall_progress_callback = report_overall_progress;
    updater.message_callback = print_updater_message;
    updater.verbose = verbose_printing != 0;
    updater.pause_ms = 0;
    if (!updater.set_destination_directory(destination)) {
        print_named_message("Unable to set download target directory, to '", destination, "', aborting update.");
        return 0;
    }
    if (!updater.set_temporary_file(temporary_file)) {
        print_named_message("Unable to access temporary download file '", temporary_file, "', aborting update.");
        return 0;
    }
    // A local manifest that fails to load is not fatal; the run continues as if nothing were
    // recorded.
    if (!updater.load_manifest(local_manifest))
        print_named_message("Unable to load local manifest file '", local_manifest, "', creating new.");

    zell_string_list chosen;
    chosen.init();
    ovu_choose_update_files(&updater, records, destination, &chosen);
    if (chosen.count == 0) {
        print_run_message("Everything appears to be up to date already.");
    } else {
        if (chosen.count == 1) {
            print_run_message("One file to update.");
        } else {
            zell_fixed_string text;
            text.printf("%d files to update.", chosen.count);
            print_run_message(text.text);
        }
        // Resets the throttle so the first percentage line comes no sooner than the next clock
        // second.
        last_percent_print_time = now_seconds();
        updater.download_files(host, root_path, &chosen);
    }
    chosen.release();
    // Returns 1 once files were chosen, whatever the downloads did.
    return 1;
}

int run_executable_updater(ovu_progress_receiver *receiver, const char *host, const char *root_path,
                           const char *list_name, const char *local_manifest, const char *destination,
                           const char *temporary_file, const ovu_update_trust *trust)
{
    if (verbose_printing && debug_level >= 3)
        print_summary(host, root_path, list_name, local_manifest, destination, temporary_file);
    if (local_manifest == nullptr) {
        // Without a path the manifest could never be saved, which ends the process.
        zell_debug_message("Error in run_executable_updater(), NULL local manifest path.", ZELL_MSG_USAGE);
        return 0;
    }
    http_fetch_remote_manifest_data fetch;
    fetch.progress_callback = print_fetch_progress;
    fetch.progress_user_data = nullptr;
    zell_fixed_string remote_path(root_path);
    remote_path.append("/");
    remote_path.append(list_name);
    // Signed mode asks for the signature before anything else, and uses the
    // entries only when exactly the signed bytes arrived.
    ovu_manifest_signature_check signature_check;
    // In signed mode a failed signature check returns before the manifest itself is requested.
    if (trust != nullptr && !signature_check.check_signature(host, remote_path.text, trust, time(nullptr), &fetch))
        return 0;
    // A null host is treated like a failed fetch.
    int count = host == nullptr ? -1 : fetch.fetch(host, remote_path.text);
    // cut_off is consulted only when the fetch failed. If it returns non-zero, signed mode still
    // runs accept_manifest. Then the failed count ends the run below.
    int signed_bytes_ended = count >= 0 || signature_check.cut_off(&fetch);
    if (trust != nullptr && signed_bytes_ended && !signature_check.accept_manifest(trust, &fetch))
        return 0;
    // Reached in signed mode only after accept_manifest passed or was skipped because the fetch
    // failed without cut_off returning non-zero.
    if (count < 0) {
        print_named_message("Error fetching update file '", list_name, "' from remote server, aborting update.");
        return 0;
    }
    if (verbose_printing) {
        zell_fixed_string text;
        text.printf("Retrieved %d records from remote server.", count);
        print_run_message(text.text);
    }
    return update_files(receiver, host, root_path, fetch.records, local_manifest, destination, temporary_file,
                        trust != nullptr);
}
