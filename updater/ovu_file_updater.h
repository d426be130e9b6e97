#ifndef OVU_FILE_UPDATER_H
#define OVU_FILE_UPDATER_H

#include <stdint.h>

#include "ovu_file_manifest.h"
#include "ovu_manifest_entry.h"
#include "ovu_sha256.h"

class zell_fixed_string;
struct zell_string_list;

// Status codes of ovu_file_updater::download_files and update_all.
enum {
    OVU_UPDATE_DONE = 0,
    OVU_UPDATE_NO_TEMPORARY_FILE = 1,
    OVU_UPDATE_NO_DESTINATION = 2,
    OVU_UPDATE_NO_MANIFEST_PATH = 3,
    OVU_UPDATE_FETCH_FAILED = 4,
    OVU_UPDATE_UNWRITEABLE = 5
};

typedef void (*ovu_file_progress_function)(void *user_data, int32_t received, int32_t expected);
typedef void (*ovu_overall_progress_function)(void *user_data, double done, double in_all);
typedef void (*ovu_message_function)(void *user_data, const char *text);
typedef int (*ovu_update_filter_function)(const char *name);

// Keeps a directory of files in step with the update server: owns the local
// manifest, downloads each chosen file into the temporary file, moves it over
// the old version and records it in the manifest, which is saved at most every
// 10 seconds while files arrive and once more at completion.
class ovu_file_updater {
public:
    ovu_manifest_entry *exclusions;
    ovu_file_manifest manifest;
    char *manifest_path;
    char *temporary_path;
    char *destination_path;
    uint32_t unsaved_changes;
    int32_t last_save_time;
    uint32_t verbose;
    int32_t pause_ms;
    double current_file_bytes;
    void *user_data;
    ovu_file_progress_function file_progress_callback;
    ovu_overall_progress_function overall_progress_callback;
    ovu_message_function message_callback;
    ovu_update_filter_function update_filter;
    double total_bytes;
    double bytes_done;
    // 1 once load_manifest() read the whole local manifest.
    uint32_t manifest_loaded;

    // Set by a run whose manifest was signed: each hash field must be the
    // file's SHA-256 in 64 lowercase hex digits, and a download whose bytes
    // hash otherwise is not installed.
    uint32_t check_hashes;
    // SHA-256 of the download in progress, fed as its bytes are written.
    ovu_sha256 download_hash;

    ovu_file_updater();
    ~ovu_file_updater();
    ovu_file_updater(const ovu_file_updater &) = delete;
    ovu_file_updater &operator=(const ovu_file_updater &) = delete;

    // Each stores a copy of path and returns 1 when it can be used: the
    // directory exists (or was made) and is writeable; the file can be created.
    int set_destination_directory(const char *path);
    int set_temporary_file(const char *path);

    // Loads the local manifest and drops entries whose file is gone from the
    // destination directory (set that first). 0 when it can't be read.
    int load_manifest(const char *path);

    // 1 when the remote entry's file should be fetched.
    int needs_update(const ovu_manifest_entry *remote);

    // 1 when the remote entry's file is in the destination directory but the
    // loaded manifest does not name it: a run ended between moving it into
    // place and saving the manifest, so its bytes are not known.
    int is_unrecorded_install(const ovu_manifest_entry *remote);

    // Installs the entries of list (pointers to ovu_manifest_entry, in order).
    // Returns a status code; single files that fail are reported and skipped.
    int download_files(const char *host, const char *root_path, const zell_string_list *list);

    // Fetches entry into the temporary file. 1 on success, else 0.
    int download_one_file(const char *host, const char *root_path, const ovu_manifest_entry *entry);

    // The downloader's progress report for the file in progress.
    void file_progress(int32_t received, int32_t expected);

    // A complete update with an exclusion list, without the run's choice rules.
    int load_exclude_manifest(const char *path);
    int is_excluded(const ovu_manifest_entry *remote);
    int update_all(const char *host, const char *root_path, const char *list_name);

    // Saves the manifest if it changed more than 10 seconds after the last
    // save, then passes the overall progress on.
    void report_progress();
    void save_if_due();
    void save_at_completion();

private:
    // Set by download_one_file when the server sent more than the published
    // size, which is refused as a size mismatch.
    int32_t download_too_long;

    void message(const char *text);
    void message_about(const char *before, const char *name, const char *after);
    void save_manifest_or_exit();
    void install_file(const char *host, const char *root_path, const ovu_manifest_entry *entry);
    int replace_file(const char *local_path, const ovu_manifest_entry *entry);
    int retire_entry(const char *name, ovu_manifest_entry **previous);
    void refuse_file(const char *name, const char *reason);
    int download_hash_matches(const char *expected);
};

// path = directory "/" name, or name alone below the working directory when
// directory is null or empty.
void ovu_join_local_path(zell_fixed_string *path, const char *directory, const char *name);

// The path of name below root on the server: root, then "/" unless name
// begins with one.
void ovu_join_remote_path(zell_fixed_string *path, const char *root, const char *name);

// 0 for a name that could leave the directory it is joined to (null, empty,
// or holding a ".." component between "/" or "\\") or that holds a line end.
int ovu_is_safe_file_name(const char *name);

// 1 for a name that reaches one of the launcher's own files beside the
// installed ones ("update_manifest.lst" and its temporary file, "lock.tmp",
// "download.tmp") under any spelling, such as "./lock.tmp" or "a/../lock.tmp".
int ovu_is_own_file_name(const char *name);

#endif
