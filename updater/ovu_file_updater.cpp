/*
 * Drives one update run: update_all fetches the remote manifest, skips excluded names, keeps the
 * entries whose size or hash differ from the local manifest and that update_filter accepts, and
 * passes them to download_files. Each file is downloaded into the one temporary file, checked for
 * size and, when check_hashes is set, SHA-256, then renamed over the installed file. Before that
 * rename the manifest on disk forgets the old entry, and after it the in-memory manifest learns
 * the new one. Downloader progress runs through file_progress and report_progress, which also save
 * the manifest when changes have waited over ten seconds, with a last save at the end. The
 * destination, temporary file and manifest path must be set before update_all, which refuses to
 * start without them.
 */
#include "ovu_file_updater.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "http_fetch_remote_manifest_data.h"
#include "zell_debug_log.h"
#include "zell_file_utils.h"
#include "zell_fixed_string.h"
#include "zell_http_downloader.h"
#include "zell_process.h"
#include "zell_string_list.h"
#include "zell_text_record.h"
#include "zell_thread.h"

enum {
    OVU_UPDATE_PORT = 80,
    // Unsaved manifest changes are written once more than this many seconds have passed since the
    // last save or quiet check.
    OVU_SAVE_INTERVAL_SECONDS = 10,
    OVU_EXCLUDE_LINE_CAPACITY = 1024
};

static int32_t now_seconds()
{
    return (int32_t)time(nullptr);
}

static char *copy_text(const char *text)
{
    return text == nullptr ? nullptr : strdup(text);
}

static void replace_text(char **field, const char *text)
{
    free(*field);
    *field = copy_text(text);
}

static int temporary_file_usable(const char *path)
{
    // A failed directory step or a failed fopen gives 0; opening with "wb" creates or empties the
    // file, which proves it writable before any download.
    if (path == nullptr || zell_recursive_mkdir(path, 0700, nullptr) == 0)
        return 0;
    FILE *probe = fopen(path, "wb");
    if (probe == nullptr)
        return 0;
    fclose(probe);
    return 1;
}

static int destination_usable(const char *path)
{
    return path != nullptr && zell_create_and_check_writeable_directory(path, nullptr) != 0;
}

static const ovu_manifest_entry *list_entry(const zell_string_list *list, int32_t index)
{
    return (const ovu_manifest_entry *)list->items[index];
}

// With directory "d" and name "a/b" the path is "d/a/b"; with no directory and name "/a" it
// becomes "./a", so an absolute server name never reaches the root.
void ovu_join_local_path(zell_fixed_string *path, const char *directory, const char *name)
{
    path->clear();
    if (directory != nullptr && directory[0] != '\0') {
        path->append(directory);
        path->append("/");
    } else if (name != nullptr && name[0] == '/') {
        // A leading slash belongs to the server's path; locally the name
        // stays below the working directory.
        path->append(".");
    }
    path->append(name);
}

// Root "/pub" with name "a" or "/a" both give "/pub/a"; a slash is added only when the name lacks
// one.
void ovu_join_remote_path(zell_fixed_string *path, const char *root, const char *name)
{
    path->set(root);
    if (name == nullptr || name[0] != '/')
        path->append("/");
    path->append(name);
}

static int is_path_separator(char c)
{
    return c == '/' || c == '\\';
}

// The directory maker splits at "\\" as well as "/", so both delimit a ".."
// component. A line end in a name could not be read back from the manifest.
int ovu_is_safe_file_name(const char *name)
{
    // Empty names and names holding a line end are refused before the component scan.
    if (name == nullptr || name[0] == '\0' || strpbrk(name, "\r\n") != nullptr)
        return 0;
    const char *component = name;
    // Components end at either separator or at the terminator; e.g. "a\..\b" ends its second
    // component at "\" with length 2, "..", and is refused, while "a..b" passes.
    for (const char *p = name;; p++) {
        if (*p != '\0' && !is_path_separator(*p))
            continue;
        if (p - component == 2 && component[0] == '.' && component[1] == '.')
            return 0;
        if (*p == '\0')
            return 1;
        component = p + 1;
    }
}

// ovu_is_own_file_name matches a normalised download name against these; install_file refuses any
// match.
static const char *const own_file_names[] = { "update_manifest.lst", "update_manifest.lst.tmp", "lock.tmp",
                                              "download.tmp" };

// Takes back the last component of a normalised name; 0 when there is none.
static int drop_last_component(zell_fixed_string *path)
{
    if (path->length == 0)
        return 0;
    const char *slash = strrchr(path->text, '/');
    // "a/b" keeps "a" (slash at index 1), and "a" with no slash becomes empty.
    path->length = slash == nullptr ? 0 : (int32_t)(slash - path->text);
    path->text[path->length] = '\0';
    return 1;
}

// name as the file system resolves it below the directory it is joined to:
// split at "/", empty and "." components dropped, ".." taking back the one
// before. 0 when it climbs out of the directory.
static int normalise_name(zell_fixed_string *path, const char *name)
{
    path->clear();
    // Only "/" splits here. Tracing "x/../download.tmp": "x" gives "x", ".." takes it back to
    // empty, "download.tmp" gives "download.tmp", which matches an own name. "../a" fails at once
    // because nothing is left to take back.
    for (const char *component = name;; component++) {
        size_t size = strcspn(component, "/");
        if (size == 2 && component[0] == '.' && component[1] == '.') {
            if (!drop_last_component(path))
                return 0;
        } else if (size > 1 || (size == 1 && component[0] != '.')) {
            if (path->length > 0)
                path->append_char('/');
            for (size_t i = 0; i < size; i++)
                path->append_char(component[i]);
        }
        component += size;
        if (*component == '\0')
            return 1;
    }
}

int ovu_is_own_file_name(const char *name)
{
    zell_fixed_string path;
    if (name == nullptr || !normalise_name(&path, name))
        return 0;
    for (const char *own : own_file_names) {
        if (strcmp(path.text, own) == 0)
            return 1;
    }
    return 0;
}

ovu_file_updater::ovu_file_updater()
    : exclusions(nullptr), manifest_path(nullptr), temporary_path(nullptr), destination_path(nullptr),
      unsaved_changes(0), last_save_time(0), verbose(0), pause_ms(0), current_file_bytes(0),
      user_data(nullptr), file_progress_callback(nullptr), overall_progress_callback(nullptr),
      message_callback(nullptr), update_filter(nullptr), total_bytes(0), bytes_done(0), manifest_loaded(0),
      check_hashes(0),
      download_too_long(0)
{
}

ovu_file_updater::~ovu_file_updater()
{
    free(manifest_path);
    free(temporary_path);
    free(destination_path);
    ovu_manifest_entry_release_list(exclusions);
}

void ovu_file_updater::message(const char *text)
{
    if (message_callback != nullptr)
        message_callback(user_data, text);
}

void ovu_file_updater::message_about(const char *before, const char *name, const char *after)
{
    // The text is only built when someone listens.
    if (message_callback == nullptr)
        return;
    zell_fixed_string text(before);
    text.append(name);
    text.append(after);
    message(text.text);
}

void ovu_file_updater::refuse_file(const char *name, const char *reason)
{
    zell_fixed_string text("' - ");
    text.append(reason);
    text.append(".");
    message_about("Unable to update file '", name, text.text);
}

int ovu_file_updater::set_destination_directory(const char *path)
{
    replace_text(&destination_path, path);
    return destination_usable(destination_path);
}

int ovu_file_updater::set_temporary_file(const char *path)
{
    replace_text(&temporary_path, path);
    return temporary_file_usable(temporary_path);
}

int ovu_file_updater::load_manifest(const char *path)
{
    replace_text(&manifest_path, path);
    if (manifest_path == nullptr) {
        zell_debug_message("Error in ovu_file_updater::load_manifest(), NULL path.", ZELL_MSG_USAGE);
        return 0;
    }
    // load_file gives -1 for an unopenable file or a malformed line; either way manifest_loaded
    // stays as it was and 0 is returned.
    int loaded = manifest.load_file(manifest_path);
    if (loaded < 0)
        return 0;
    manifest_loaded = 1;
    zell_fixed_string text;
    if (verbose) {
        text.printf("Loaded %d entries from current manifest file '", loaded);
        text.append(manifest_path);
        text.append("'.");
        message(text.text);
    }
    // Entries whose files are gone from the destination are dropped, so those files count as
    // missing and are downloaded again; destination_path should be set first, since a null one
    // checks the names against the working directory.
    int remaining = manifest.remove_missing_files(destination_path);
    if (remaining < loaded && verbose) {
        text.printf("Some files were deleted.  Only %d entries remain.", remaining);
        message(text.text);
    }
    return 1;
}

int ovu_file_updater::needs_update(const ovu_manifest_entry *remote)
{
    if (remote == nullptr || remote->name == nullptr) {
        zell_debug_message("Error in ovu_file_updater::needs_update(), NULL entry or name.", ZELL_MSG_USAGE);
        return 0;
    }
    const ovu_manifest_entry *local = manifest.find_entry(remote->name);
    if (local == nullptr) {
        if (verbose)
            message_about("File '", remote->name, "' missing, should update.");
    } else {
        // A null hash on either side counts as different, so such an entry is always offered for
        // update.
        int same_hash = local->hash != nullptr && remote->hash != nullptr && strcmp(local->hash, remote->hash) == 0;
        if (local->size == remote->size && same_hash)
            return 0;
        if (verbose) {
            zell_fixed_string text;
            text.printf("Expected %8d, ", remote->size);
            text.append(remote->hash);
            message(text.text);
            text.printf("Previous %8d, ", local->size);
            text.append(local->hash);
            text.append(" - file '");
            text.append(local->name);
            text.append("'");
            message(text.text);
        }
    }
    // Missing or changed files go to update_filter when one is set; without it they always update.
    return update_filter != nullptr ? update_filter(remote->name) : 1;
}

int ovu_file_updater::is_unrecorded_install(const ovu_manifest_entry *remote)
{
    // Only after a manifest loaded: a name the manifest does not list whose file still sits in the
    // destination.
    if (!manifest_loaded || remote == nullptr || remote->name == nullptr)
        return 0;
    if (manifest.find_entry(remote->name) != nullptr)
        return 0;
    zell_fixed_string local_path;
    ovu_join_local_path(&local_path, destination_path, remote->name);
    return zell_is_regular_file(local_path.text);
}

int ovu_file_updater::download_files(const char *host, const char *root_path, const zell_string_list *list)
{
    if (temporary_path == nullptr) {
        message("No temporary download filename set.");
        return OVU_UPDATE_NO_TEMPORARY_FILE;
    }
    if (!temporary_file_usable(temporary_path)) {
        message("Temporary file unwriteable.");
        return OVU_UPDATE_UNWRITEABLE;
    }
    if (destination_path == nullptr) {
        message("No destination path set to store downloaded files.");
        return OVU_UPDATE_NO_DESTINATION;
    }
    if (!destination_usable(destination_path)) {
        message("Download base path appears to be unwriteable.");
        return OVU_UPDATE_UNWRITEABLE;
    }
    if (list == nullptr) {
        zell_debug_message("Error in ovu_file_updater::download_files(), NULL file list.", ZELL_MSG_USAGE);
        return OVU_UPDATE_DONE;
    }
    // total_bytes is added to, not reset, so the overall progress total covers every list passed
    // in.
    for (int32_t i = 0; i < list->count; i++) {
        if (list_entry(list, i) != nullptr)
            total_bytes += list_entry(list, i)->size;
    }
    // The save clock starts with the downloads, so the first timed save comes at least ten seconds
    // in.
    last_save_time = now_seconds();
    unsaved_changes = 0;

    for (int32_t i = 0; i < list->count; i++) {
        // Entries are installed in list order and a failed file does not stop the rest; the pause
        // runs after every item, null or not.
        if (list_entry(list, i) != nullptr)
            install_file(host, root_path, list_entry(list, i));
        if (pause_ms > 0)
            zell_sleep_ms(pause_ms);
    }
    save_at_completion();
    return OVU_UPDATE_DONE;
}

// A file refused before its download is not counted in bytes_done; every
// downloaded one is, whatever the outcome.
void ovu_file_updater::install_file(const char *host, const char *root_path, const ovu_manifest_entry *entry)
{
    const char *name = entry->name;
    if (verbose)
        message_about("Updating file '", name, "'.");
    // The name is checked before anything touches the disk: no "..", no line end, and never one of
    // the updater's own files.
    if (!ovu_is_safe_file_name(name) || ovu_is_own_file_name(name)) {
        refuse_file(name, "bad file name");
        return;
    }
    if (check_hashes && !ovu_is_sha256_hex(entry->hash)) {
        refuse_file(name, "hash mismatch");
        return;
    }
    zell_fixed_string local_path;
    ovu_join_local_path(&local_path, destination_path, name);
    // A failed directory step refuses the file before any download.
    if (zell_recursive_mkdir(local_path.text, 0700, nullptr) == 0) {
        refuse_file(name, "cannot create directory");
        return;
    }
    int downloaded = download_one_file(host, root_path, entry);
    // The file's published size is added even when the download failed, so overall progress still
    // reaches total_bytes.
    bytes_done += entry->size;
    // Without a published length the last report is never "all received";
    // the file now counts in bytes_done and must not be counted twice.
    current_file_bytes = 0;
    if (verbose) {
        zell_fixed_string text;
        text.printf("Received %10.0f / %10.0f bytes.", bytes_done, total_bytes);
        message(text.text);
    }
    if (!downloaded) {
        // download_too_long tells a server that sent more than the published size apart from other
        // failures.
        refuse_file(name, download_too_long ? "size mismatch" : "download failed");
        return;
    }
    // A connection closed early still counts as a successful download; a
    // truncated file must not replace a working one.
    zell_file_info info;
    // E.g. a 1000-byte entry whose connection closed at 600 bytes leaves a 600-byte temporary file
    // and is refused here.
    if (zell_filename_get_file_info(temporary_path, &info) == 0 || info.size != (int64_t)entry->size) {
        refuse_file(name, "size mismatch");
        return;
    }
    if (check_hashes && !download_hash_matches(entry->hash)) {
        refuse_file(name, "hash mismatch");
        return;
    }
    if (!replace_file(local_path.text, entry))
        return;
    // The new entry is only merged after the rename succeeded and is saved later, so until then
    // the manifest on disk lacks the entry rather than naming wrong bytes.
    manifest.merge_entry(entry);
    unsaved_changes = 1;
    report_progress();
}

// While a file is replaced its bytes are the old ones, then the new ones: the
// saved manifest must name neither, so it forgets the old entry first. On
// success previous holds a copy of that entry (null when there was none), for
// the caller to put back if the file keeps its old bytes.
int ovu_file_updater::retire_entry(const char *name, ovu_manifest_entry **previous)
{
    *previous = nullptr;
    const ovu_manifest_entry *entry = manifest.find_entry(name);
    if (entry == nullptr)
        return 1;
    *previous = ovu_manifest_entry_create(entry->name, entry->hash, entry->size);
    if (*previous == nullptr)
        return 0;
    // The old entry goes and the manifest is saved at once; only then may the rename change the
    // file's bytes.
    manifest.remove_entry(name);
    if (manifest.save_file(manifest_path)) {
        unsaved_changes = 0;
        last_save_time = now_seconds();
        return 1;
    }
    // When the save fails the old entry is merged back, now at the head of the list, and the copy
    // is freed.
    manifest.merge_entry(*previous);
    ovu_manifest_entry_release(*previous);
    *previous = nullptr;
    return 0;
}

// Moves the downloaded file over the installed one in one rename, so that a
// crash at any moment leaves the old file or the whole new one. The new bytes
// reach the disk before their name, and the name before any manifest that
// lists it. 1 when the new file is in place for good.
int ovu_file_updater::replace_file(const char *local_path, const ovu_manifest_entry *entry)
{
    const char *name = entry->name;
    if (!zell_sync_path(temporary_path)) {
        refuse_file(name, "cannot write new version");
        return 0;
    }
    ovu_manifest_entry *previous = nullptr;
    if (!retire_entry(name, &previous)) {
        refuse_file(name, "cannot remove old version");
        return 0;
    }
    int replaced = rename(temporary_path, local_path) == 0;
    // errno is read right after rename because merge_entry and the release below may overwrite it.
    int error = errno;
    if (!replaced && previous != nullptr) {
        manifest.merge_entry(previous);
        // The manifest on disk lacks the old entry now, so the restored one must be saved again.
        unsaved_changes = 1;
    }
    ovu_manifest_entry_release(previous);
    if (!replaced) {
        // Something that is not a file is in the way of the new one.
        int in_the_way = error == EISDIR || error == ENOTEMPTY || error == EEXIST;
        refuse_file(name, in_the_way ? "cannot remove old version" : "cannot write new version");
        return 0;
    }
    // Until the directory is on the disk, a crash may bring the old name back.
    if (!zell_sync_parent_directory(local_path)) {
        refuse_file(name, "cannot write new version");
        return 0;
    }
    return 1;
}

static void downloader_progress(void *user_data, int32_t received, int32_t expected)
{
    ((ovu_file_updater *)user_data)->file_progress(received, expected);
}

static int32_t downloader_wrote(void *user_data, const char *bytes, int32_t count)
{
    // The downloader hands every written chunk here, so the hash covers exactly the bytes stored
    // in the temporary file.
    return ((ovu_file_updater *)user_data)->download_hash.update(bytes, count);
}

int ovu_file_updater::download_hash_matches(const char *expected)
{
    char hex[OVU_SHA256_HEX_LENGTH + 1];
    // The hash check fails when the digest cannot be finished or there is no expected hash.
    return download_hash.finish_hex(hex) && expected != nullptr && strcmp(hex, expected) == 0;
}

int ovu_file_updater::download_one_file(const char *host, const char *root_path, const ovu_manifest_entry *entry)
{
    if (host == nullptr || entry == nullptr || entry->name == nullptr || temporary_path == nullptr) {
        zell_debug_message("Error in ovu_file_updater::download_one_file(), NULL host, entry or temporary file.",
                           ZELL_MSG_USAGE);
        return 0;
    }
    // Cleared first so a cut-off of an earlier file cannot label this one.
    download_too_long = 0;
    zell_http_downloader downloader;
    downloader.progress_callback = downloader_progress;
    downloader.user_data = this;
    // A server that sends more than it published is cut off at once. For an
    // empty file the bound is one byte (0 would mean none); the size check
    // after the download refuses that byte.
    downloader.max_body_length = entry->size > 0 ? entry->size : 1;
    if (check_hashes) {
        // The hash restarts for each file; a failed init means no download at all.
        if (!download_hash.init())
            return 0;
        downloader.written_data_callback = downloader_wrote;
    }
    if (!downloader.set_connection(host, OVU_UPDATE_PORT, 0))
        return 0;
    zell_fixed_string remote_path;
    ovu_join_remote_path(&remote_path, root_path, entry->name);
    if (verbose)
        message_about("Starting download of file '", remote_path.text, "'.");
    int downloaded = downloader.download(host, remote_path.text, temporary_path);
    download_too_long = downloader.body_too_long;
    return downloaded;
}

void ovu_file_updater::file_progress(int32_t received, int32_t expected)
{
    if (file_progress_callback != nullptr)
        file_progress_callback(user_data, received, expected);
    // A finished file leaves its bytes for install_file to add to bytes_done, so no overall report
    // is made here for it.
    if (received == expected) {
        current_file_bytes = 0;
        return;
    }
    current_file_bytes = received;
    report_progress();
}

void ovu_file_updater::report_progress()
{
    // Saving is tied to progress, so timed saves also happen in the middle of long downloads.
    save_if_due();
    if (overall_progress_callback != nullptr)
        overall_progress_callback(user_data, bytes_done + current_file_bytes, total_bytes);
}

void ovu_file_updater::save_manifest_or_exit()
{
    if (manifest.save_file(manifest_path) == 0) {
        message("Error - unable to save manifest file.  Bailing out.");
        // On the updater thread, beside the live GUI thread: exit() would
        // run the static destructors under it.
        zell_exit_now(1);
    }
    unsaved_changes = 0;
    last_save_time = now_seconds();
}

void ovu_file_updater::save_if_due()
{
    if (!unsaved_changes) {
        // With nothing to save the clock follows the present, so the ten seconds count from the
        // last quiet check. E.g. a quiet check at 98 and a change at 100 save at the first check
        // after 108.
        last_save_time = now_seconds();
        return;
    }
    if (now_seconds() - last_save_time <= OVU_SAVE_INTERVAL_SECONDS)
        return;
    if (verbose)
        message("Saving file manifest.");
    save_manifest_or_exit();
}

void ovu_file_updater::save_at_completion()
{
    // Nothing pending means the manifest on disk already matches.
    if (!unsaved_changes)
        return;
    if (verbose)
        message("Saving file manifest due to completion.");
    save_manifest_or_exit();
}

int ovu_file_updater::load_exclude_manifest(const char *path)
{
    FILE *stream = path == nullptr ? nullptr : fopen(path, "rb");
    if (stream == nullptr)
        return 0;
    char line[OVU_EXCLUDE_LINE_CAPACITY];
    int count = 0;
    // Leading blanks and tabs are skipped, blank and "#" lines ignored; the rest of the line is
    // the name as it stands, compared exactly by is_excluded.
    while (fget_line(stream, line, sizeof line) != 0) {
        const char *name = line + strspn(line, " \t");
        if (name[0] == '\0' || name[0] == '#')
            continue;
        ovu_manifest_entry *exclusion = ovu_manifest_entry_create(name, nullptr, 0);
        // When memory runs out, reading stops but the names so far are kept and 1 is still
        // returned; 0 only means the file could not be opened.
        if (exclusion == nullptr)
            break;
        // Names are prepended; is_excluded scans them all, so order does not matter.
        exclusion->next = exclusions;
        exclusions = exclusion;
        count++;
    }
    fclose(stream);
    if (verbose) {
        zell_fixed_string text;
        text.printf("Loaded %d entries from current exclude manifest file '", count);
        text.append(path);
        text.append("'.");
        message(text.text);
    }
    return 1;
}

int ovu_file_updater::is_excluded(const ovu_manifest_entry *remote)
{
    if (remote == nullptr || remote->name == nullptr)
        return 0;
    for (const ovu_manifest_entry *exclusion = exclusions; exclusion != nullptr; exclusion = exclusion->next) {
        if (strcmp(exclusion->name, remote->name) == 0)
            return 1;
    }
    return 0;
}

static void fetch_progress(void *user_data, int32_t received, int32_t expected)
{
    ovu_file_updater *updater = (ovu_file_updater *)user_data;
    if (updater->file_progress_callback != nullptr)
        updater->file_progress_callback(updater->user_data, received, expected);
}

int ovu_file_updater::update_all(const char *host, const char *root_path, const char *list_name)
{
    if (manifest_path == nullptr) {
        message("No manifest filename set.");
        return OVU_UPDATE_NO_MANIFEST_PATH;
    }
    if (temporary_path == nullptr) {
        message("No temporary download filename set.");
        return OVU_UPDATE_NO_TEMPORARY_FILE;
    }
    if (destination_path == nullptr) {
        message("No destination path set to store downloaded files.");
        return OVU_UPDATE_NO_DESTINATION;
    }
    zell_fixed_string text;
    // The list is fetched from root_path, "/" and list_name joined as given.
    zell_fixed_string remote_path(root_path);
    remote_path.append("/");
    remote_path.append(list_name);
    http_fetch_remote_manifest_data fetch;
    fetch.progress_callback = fetch_progress;
    fetch.progress_user_data = this;
    // A null host counts as a failed fetch.
    int count = host == nullptr ? -1 : fetch.fetch(host, remote_path.text);
    if (count < 0) {
        message_about("Error fetching update file '", list_name, "' from remote server, aborting update.");
        return OVU_UPDATE_FETCH_FAILED;
    }
    if (verbose) {
        text.printf("Retrieved %d records from remote server.", count);
        message(text.text);
    }
    zell_string_list chosen;
    chosen.init();
    // Excluded names are never passed to needs_update, so they produce no comparison messages and
    // never reach update_filter.
    for (const ovu_manifest_entry *remote = fetch.records; remote != nullptr; remote = remote->next) {
        if (is_excluded(remote))
            message_about("Skipping file '", remote->name, "'.");
        else if (needs_update(remote))
            chosen.append((const char *)remote);
    }
    int status = OVU_UPDATE_DONE;
    if (chosen.count == 0) {
        if (verbose)
            message("Everything appears to be up to date already.");
    } else {
        if (chosen.count == 1)
            text.set("One file to update.");
        else
            text.printf("%d files to update.", chosen.count);
        message(text.text);
        // The status of download_files comes back as is; refused files inside it still leave
        // OVU_UPDATE_DONE.
        status = download_files(host, root_path, &chosen);
    }
    chosen.release();
    return status;
}
