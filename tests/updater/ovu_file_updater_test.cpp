/*
 * Tests for ovu_file_updater run without any server. The fixture's updater sends every message
 * through message_callback with user_data pointing at a message_recorder, and has verbose set, so
 * the checks compare exact message lines. The tests cover several areas: needs_update's comparison
 * with the local manifest, loading the local and exclude manifests, the path setters, and the
 * setup checks that download_files and update_all make before any transfer. They also cover the
 * name helpers that reject unsafe names or the launcher's own files, and the path joiners. The
 * final tests check the timed manifest save and the exit of the process when the save fails.
 */
#include "ovu_file_updater.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "skiff_log_capture.h"
#include "zell_fixed_string.h"
#include "zell_string_list.h"

namespace {

const char good_hash[] = "0123456789abcdef0123456789abcdef";

// Collects the updater's messages in order.
struct message_recorder {
    std::vector<std::string> lines;

    // Matches the C callback shape the updater calls; user_data must point at a message_recorder,
    // since it is cast back without any check.
    static void record(void *user_data, const char *text)
    {
        ((message_recorder *)user_data)->lines.push_back(text);
    }

    // Only a whole line that matches exactly counts, so a test fails if the wording of a message
    // changes in any detail.
    bool has(const std::string &line) const
    {
        for (const std::string &seen : lines) {
            if (seen == line)
                return true;
        }
        return false;
    }
};

class FileUpdater : public ::testing::Test {
protected:
    // dir is declared before destination, so it is already built when destination's initializer
    // calls dir.file.
    skiff_temp_dir dir;
    message_recorder messages;
    ovu_file_updater updater;
    std::string destination = dir.file("executables");

    void SetUp() override
    {
        updater.user_data = &messages;
        updater.message_callback = message_recorder::record;
        updater.verbose = 1;
    }

    // Fills updater.manifest directly, without any file, to act as what is already installed.
    void add_local(const char *name, const char *hash, int32_t size)
    {
        ovu_manifest_entry entry = {(char *)name, (char *)hash, size, nullptr};
        ASSERT_EQ(updater.manifest.merge_entry(&entry), 1);
    }
};

// needs_update returns 0 only when name, size and hash text all match. The hash check is
// case-sensitive, so the same digits with "ABCDEF" count as a change. For a change, the first
// message is "Expected" with the remote size in a fixed-width column and the remote hash.
TEST_F(FileUpdater, NeedsUpdateComparesNameSizeAndHashText)
{
    add_local("skiff_v2", good_hash, 100);
    struct {
        const char *name;
        const char *hash;
        int32_t size;
        int expected;
        const char *first_message;
    } cases[] = {
        {"skiff_v2", good_hash, 100, 0, nullptr},
        {"skiff_v3", good_hash, 100, 1, "File 'skiff_v3' missing, should update."},
        {"skiff_v2", good_hash, 101, 1, "Expected      101, 0123456789abcdef0123456789abcdef"},
        {"skiff_v2", "0123456789ABCDEF0123456789abcdef", 100, 1,
         "Expected      100, 0123456789ABCDEF0123456789abcdef"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that lines[0] is the first message of that call alone.
        messages.lines.clear();
        ovu_manifest_entry remote = {(char *)c.name, (char *)c.hash, c.size, nullptr};
        EXPECT_EQ(updater.needs_update(&remote), c.expected);
        if (c.first_message == nullptr) {
            EXPECT_TRUE(messages.lines.empty());
            continue;
        }
        ASSERT_FALSE(messages.lines.empty());
        EXPECT_EQ(messages.lines[0], c.first_message);
    }
    // A changed entry also reports the local side as "Previous", with its size, hash and name; the
    // mismatch cases above produced it.
    EXPECT_TRUE(messages.has("Previous      100, 0123456789abcdef0123456789abcdef - file 'skiff_v2'"));
}

// An update filter that refuses every name.
int refuse_all(const char *) { return 0; }

TEST_F(FileUpdater, NeedsUpdateAsksTheFilterAndStaysQuietWhenNotVerbose)
{
    updater.verbose = 0;
    ovu_manifest_entry remote = {(char *)"skiff_v3", (char *)good_hash, 1, nullptr};
    // Without verbose, a missing file still needs an update and nothing is sent to the callback.
    // Once the filter refuses the name, needs_update returns 0 even for a missing file.
    EXPECT_EQ(updater.needs_update(&remote), 1);
    updater.update_filter = refuse_all;
    EXPECT_EQ(updater.needs_update(&remote), 0);
    EXPECT_TRUE(messages.lines.empty());
    skiff_log_capture log;
    // A null entry goes to the log, not to the message callback, and returns 0.
    EXPECT_EQ(updater.needs_update(nullptr), 0);
    EXPECT_TRUE(log.contains("Error in ovu_file_updater::needs_update(), NULL entry or name."));
}

TEST_F(FileUpdater, LoadManifestDropsEntriesWhoseFileIsGone)
{
    ASSERT_EQ(updater.set_destination_directory(destination.c_str()), 1);
    skiff_write_file(destination + "/present", "abc");
    add_local("present", good_hash, 3);
    add_local("gone", good_hash, 5);
    std::string path = destination + "/update_manifest.lst";
    ASSERT_EQ(updater.manifest.save_file(path.c_str()), 1);

    // A second updater reads the manifest saved by the first and shares the same recorder, so its
    // messages land in the same lines.
    ovu_file_updater fresh;
    fresh.user_data = &messages;
    fresh.message_callback = message_recorder::record;
    fresh.verbose = 1;
    ASSERT_EQ(fresh.set_destination_directory(destination.c_str()), 1);
    // load_manifest loads the file, then drops entries whose file is absent under the destination;
    // both counts are reported. Here "gone" is dropped, leaving 1 of 2.
    EXPECT_EQ(fresh.load_manifest(path.c_str()), 1);
    EXPECT_TRUE(messages.has("Loaded 2 entries from current manifest file '" + path + "'."));
    EXPECT_TRUE(messages.has("Some files were deleted.  Only 1 entries remain."));
    EXPECT_NE(fresh.manifest.find_entry("present"), nullptr);
    EXPECT_EQ(fresh.manifest.find_entry("gone"), nullptr);
    EXPECT_STREQ(fresh.manifest_path, path.c_str());

    // A manifest file that does not exist makes load_manifest return 0.
    EXPECT_EQ(fresh.load_manifest(dir.file("missing.lst").c_str()), 0);
}

// A file in place that a loaded manifest does not name is fetched again; with
// no manifest loaded nothing is known, and the usual choice applies.
TEST_F(FileUpdater, UnrecordedInstallIsAFileInPlaceThatTheLoadedManifestDoesNotName)
{
    ASSERT_EQ(updater.set_destination_directory(destination.c_str()), 1);
    skiff_write_file(destination + "/named", "abc");
    skiff_write_file(destination + "/unnamed", "abc");
    ASSERT_EQ(mkdir((destination + "/directory").c_str(), 0700), 0);
    add_local("named", good_hash, 3);
    std::string path = destination + "/update_manifest.lst";
    ASSERT_EQ(updater.manifest.save_file(path.c_str()), 1);
    struct {
        const char *name;
        int unrecorded_without_manifest;
        int unrecorded_with_manifest;
    } cases[] = {
        { "named", 0, 0 }, { "unnamed", 0, 1 }, { "missing", 0, 0 }, { "directory", 0, 0 },
    };
    // Each case uses a fresh updater, checked before and after load_manifest. Only "unnamed"
    // changes: it is a regular file the manifest does not list. A missing file and a directory
    // never count.
    for (const auto &c : cases) {
        ovu_manifest_entry remote = { (char *)c.name, (char *)good_hash, 3, nullptr };
        ovu_file_updater fresh;
        ASSERT_EQ(fresh.set_destination_directory(destination.c_str()), 1);
        EXPECT_EQ(fresh.is_unrecorded_install(&remote), c.unrecorded_without_manifest) << c.name;
        ASSERT_EQ(fresh.load_manifest(path.c_str()), 1);
        EXPECT_EQ(fresh.is_unrecorded_install(&remote), c.unrecorded_with_manifest) << c.name;
    }
}

TEST_F(FileUpdater, SettersReportUnusablePaths)
{
    skiff_write_file(dir.file("plain"), "x");
    EXPECT_EQ(updater.set_destination_directory(destination.c_str()), 1);
    // set_temporary_file creates the missing "tmp/sub" directories and the file itself, as the
    // stat below shows.
    EXPECT_EQ(updater.set_temporary_file(dir.file("tmp/sub/download.tmp").c_str()), 1);
    struct stat info;
    EXPECT_EQ(stat(dir.file("tmp/sub/download.tmp").c_str(), &info), 0);

    // A plain file where a directory is needed makes the setter return 0, yet destination_path
    // still takes the new path.
    EXPECT_EQ(updater.set_destination_directory(dir.file("plain/executables").c_str()), 0);
    EXPECT_STREQ(updater.destination_path, dir.file("plain/executables").c_str());
    EXPECT_EQ(updater.set_temporary_file(dir.file("plain/download.tmp").c_str()), 0);
    EXPECT_EQ(updater.set_destination_directory(nullptr), 0);
    EXPECT_EQ(updater.set_temporary_file(nullptr), 0);
}

// download_files checks its setup in this order: temporary file set (1), temporary file writable
// (5), destination set (2), destination writable (5). Each case breaks one step with the earlier
// ones in order, and exactly that one message is expected.
TEST_F(FileUpdater, DownloadFilesChecksItsSetupInOrder)
{
    skiff_write_file(dir.file("plain"), "x");
    std::string usable_temporary = dir.file("download.tmp");
    std::string blocked = dir.file("plain/inside");
    struct {
        const char *label;
        const std::string *temporary;
        const std::string *destination;
        int status;
        const char *message;
    } cases[] = {
        {"no temporary file", nullptr, &destination, 1, "No temporary download filename set."},
        {"temporary file blocked", &blocked, &destination, 5, "Temporary file unwriteable."},
        {"no destination", &usable_temporary, nullptr, 2, "No destination path set to store downloaded files."},
        {"destination blocked", &usable_temporary, &blocked, 5, "Download base path appears to be unwriteable."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ovu_file_updater fresh;
        message_recorder seen;
        fresh.user_data = &seen;
        fresh.message_callback = message_recorder::record;
        if (c.temporary != nullptr)
            fresh.set_temporary_file(c.temporary->c_str());
        if (c.destination != nullptr)
            fresh.set_destination_directory(c.destination->c_str());
        zell_string_list list;
        list.init();
        EXPECT_EQ(fresh.download_files("127.0.0.1", "/downloads", &list), c.status);
        EXPECT_EQ(seen.lines, std::vector<std::string>{c.message});
        list.release();
    }
}

// A name is refused if any component is exactly "..", whether "/" or backslash separates it, and
// also if it is empty, null, or holds "\r" or "\n". Dots that are not a whole component, a leading
// "/" or "./", and a lone backslash are all accepted.
TEST(FileUpdaterNames, DotDotComponentsAreUnsafe)
{
    struct {
        const char *name;
        int safe;
    } cases[] = {
        {"skiff_v3", 1}, {"sub/skiff_v3", 1}, {"/skiff_v3", 1}, {"..skiff", 1},
        {"skiff..", 1},  {"a/.../b", 1},      {"./skiff", 1},   {"..", 0},
        {"../skiff", 0}, {"sub/..", 0},       {"a/../b", 0},    {"/..", 0},
        {"", 0},         {nullptr, 0},        {"..\\skiff", 0}, {"a\\..\\b", 0},
        {"a\\b", 1},      {"skiff\r", 0},      {"a\nb", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(ovu_is_safe_file_name(c.name), c.safe);
    }
}

// Every spelling that reaches one of the launcher's own files in the
// directory; other files, and names that merely resemble them, are not.
TEST(FileUpdaterNames, OwnFilesUnderAnySpelling)
{
    struct {
        const char *name;
        int own;
    } cases[] = {
        {"lock.tmp", 1},
        {"download.tmp", 1},
        {"update_manifest.lst", 1},
        {"update_manifest.lst.tmp", 1},
        {"./lock.tmp", 1},
        {"/lock.tmp", 1},
        {".//./download.tmp", 1},
        {"lock.tmp/", 1},
        {"a/../lock.tmp", 1},
        {"executables/../update_manifest.lst", 1},
        {"a/b/../../download.tmp", 1},
        {"LOCK.TMP", 0},
        {"sub/lock.tmp", 0},
        {"lock.tmp.old", 0},
        {"lock.tm", 0},
        {"..lock.tmp", 0},
        {".\\lock.tmp", 0},
        {"../lock.tmp", 0},
        {"a/../../lock.tmp", 0},
        {"skiff_v3", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(ovu_is_own_file_name(c.name), c.own);
    }
}

// Remote paths are root, one slash, then the name with any leading slash dropped. An empty root
// gives "/skiff_v3", and a null root is expected to print as "(null)".
TEST(FileUpdaterNames, PathsAreJoinedWithOneSlash)
{
    struct {
        const char *root;
        const char *name;
        const char *remote;
    } cases[] = {
        {"/downloads/skiff_v3", "skiff_v3", "/downloads/skiff_v3/skiff_v3"},
        {"/downloads/skiff_v3", "/skiff_v3", "/downloads/skiff_v3/skiff_v3"},
        {"/downloads", "sub/skiff", "/downloads/sub/skiff"},
        {"", "skiff_v3", "/skiff_v3"},
        {nullptr, "skiff_v3", "(null)/skiff_v3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remote);
        zell_fixed_string path;
        ovu_join_remote_path(&path, c.root, c.name);
        EXPECT_STREQ(path.text, c.remote);
    }
    zell_fixed_string local;
    // The same zell_fixed_string is reused, and each call replaces its text. An empty or null
    // directory gives the bare name, except that a leading slash becomes "./skiff" so the path
    // stays relative. With a directory, the doubled slash is kept.
    ovu_join_local_path(&local, "/dest", "skiff");
    EXPECT_STREQ(local.text, "/dest/skiff");
    ovu_join_local_path(&local, "", "skiff");
    EXPECT_STREQ(local.text, "skiff");
    ovu_join_local_path(&local, nullptr, "skiff");
    EXPECT_STREQ(local.text, "skiff");
    ovu_join_local_path(&local, "", "/skiff");
    EXPECT_STREQ(local.text, "./skiff");
    ovu_join_local_path(&local, "/dest", "/skiff");
    EXPECT_STREQ(local.text, "/dest//skiff");
}

// Files refused before their download never reach the network, so no server
// is needed here; they are not counted as attempted.
TEST_F(FileUpdater, FilesRefusedBeforeTheirDownload)
{
    // The destination sits two levels below dir, so any name that escaped through ".." would
    // appear in "outside" or in dir; both are checked afterwards.
    std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    destination = outside + "/executables";
    ASSERT_EQ(updater.set_destination_directory(destination.c_str()), 1);
    ASSERT_EQ(updater.set_temporary_file(dir.file("download.tmp").c_str()), 1);
    // A manifest path is set so that any save would leave a file; the last stat checks that none
    // was written.
    updater.manifest_path = strdup(dir.file("update_manifest.lst").c_str());
    // A regular file named "blocked" makes the directory "blocked/sub" impossible to create.
    skiff_write_file(destination + "/blocked", "a file where a directory should be");

    const struct {
        const char *name;
        const char *reason;
    } cases[] = {
        {"../escape", "bad file name"},
        {"sub/../../escape", "bad file name"},
        {"..", "bad file name"},
        {"sub/..", "bad file name"},
        {"", "bad file name"},
        {"sub\\..\\..\\made\\skiff", "bad file name"},
        {"skiff\r", "bad file name"},
        {"lock.tmp", "bad file name"},
        {"./download.tmp", "bad file name"},
        {"/update_manifest.lst", "bad file name"},
        {"sub/../update_manifest.lst.tmp", "bad file name"},
        {"blocked/sub/skiff", "cannot create directory"},
    };
    // The vector is complete before any address is taken, so the addresses handed to the list stay
    // valid.
    std::vector<ovu_manifest_entry> entries;
    for (const auto &c : cases)
        entries.push_back({(char *)c.name, (char *)good_hash, 10, nullptr});
    zell_string_list list;
    list.init();
    for (const ovu_manifest_entry &entry : entries)
        list.append((const char *)&entry);

    EXPECT_EQ(updater.download_files("127.0.0.1", "/downloads", &list), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(messages.has(std::string("Unable to update file '") + c.name + "' - " + c.reason + "."));
        EXPECT_FALSE(messages.has(std::string("Starting download of file '/downloads/") + c.name + "'."));
    }
    // Refused files still count toward total_bytes, 12 entries of 10 bytes giving 120, but none
    // adds to bytes_done.
    EXPECT_EQ(updater.total_bytes, 120.0);
    EXPECT_EQ(updater.bytes_done, 0.0);
    struct stat info;
    EXPECT_NE(stat((outside + "/escape").c_str(), &info), 0);
    EXPECT_NE(stat(dir.file("escape").c_str(), &info), 0);
    EXPECT_NE(stat((outside + "/made").c_str(), &info), 0);
    EXPECT_NE(stat(dir.file("update_manifest.lst").c_str(), &info), 0) << "nothing changed, nothing saved";
    list.release();
}

TEST_F(FileUpdater, ExcludeManifestSkipsBlanksAndComments)
{
    std::string path = dir.file("exclude.lst");
    // Leading whitespace is skipped, blank and "#" lines are dropped even when indented, and
    // spaces inside a name are kept, which leaves 2 entries.
    skiff_write_file(path, "# comment\n\n \t \n  skiff_debug\nsub/skiff tool\n\t# indented comment\n");
    EXPECT_EQ(updater.load_exclude_manifest(path.c_str()), 1);
    EXPECT_TRUE(messages.has("Loaded 2 entries from current exclude manifest file '" + path + "'."));
    struct {
        const char *name;
        int excluded;
    } cases[] = {{"skiff_debug", 1}, {"sub/skiff tool", 1}, {"skiff", 0}, {"# comment", 0}, {"", 0}};
    for (const auto &c : cases) {
        ovu_manifest_entry remote = {(char *)c.name, (char *)good_hash, 1, nullptr};
        // is_excluded needs an exact name match; the comment text and the empty name are not
        // excluded.
        EXPECT_EQ(updater.is_excluded(&remote), c.excluded) << c.name;
    }
    EXPECT_EQ(updater.load_exclude_manifest(dir.file("missing.lst").c_str()), 0);
}

TEST_F(FileUpdater, UpdateAllChecksItsSetupFirst)
{
    // update_all first requires a manifest path (3), then a temporary file (1), then a destination
    // (2), sending one message for the first failure.
    EXPECT_EQ(updater.update_all("127.0.0.1", "/downloads", "list.txt.gz"), 3);
    EXPECT_EQ(messages.lines, std::vector<std::string>{"No manifest filename set."});
    updater.manifest_path = strdup(dir.file("update_manifest.lst").c_str());
    EXPECT_EQ(updater.update_all("127.0.0.1", "/downloads", "list.txt.gz"), 1);
    ASSERT_EQ(updater.set_temporary_file(dir.file("download.tmp").c_str()), 1);
    EXPECT_EQ(updater.update_all("127.0.0.1", "/downloads", "list.txt.gz"), 2);
    EXPECT_TRUE(messages.has("No destination path set to store downloaded files."));
}

// The timed save: a change is written at the first report more than 10
// seconds after the last save, and a run without changes writes nothing.
TEST_F(FileUpdater, ManifestIsSavedWhenDueAndAtCompletion)
{
    std::string path = dir.file("update_manifest.lst");
    updater.manifest_path = strdup(path.c_str());
    struct stat info;
    int32_t now = (int32_t)time(nullptr);

    // With no unsaved changes, neither call writes a file even though the last save is 100 seconds
    // old; last_save_time still moves up to the present.
    updater.last_save_time = now - 100;
    updater.report_progress();
    updater.save_at_completion();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    EXPECT_GE(updater.last_save_time, now);

    add_local("skiff_v3", good_hash, 12);
    updater.unsaved_changes = 1;
    // Five seconds since the last save is too soon, so the change stays unwritten.
    updater.last_save_time = now - 5;
    updater.report_progress();
    EXPECT_NE(stat(path.c_str(), &info), 0);

    // At 11 seconds the change is written and unsaved_changes is cleared.
    updater.last_save_time = now - 11;
    updater.report_progress();
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(messages.has("Saving file manifest."));
    EXPECT_EQ(updater.unsaved_changes, 0u);
    EXPECT_NE(skiff_read_file(path).find(" skiff_v3\n"), std::string::npos);

    add_local("skiff_beta_v1", good_hash, 7);
    updater.unsaved_changes = 1;
    // save_at_completion writes a pending change even though the timed save ran only moments
    // earlier.
    updater.save_at_completion();
    EXPECT_TRUE(messages.has("Saving file manifest due to completion."));
    EXPECT_NE(skiff_read_file(path).find(" skiff_beta_v1\n"), std::string::npos);
}

// EXPECT_EXIT matches the child's stderr, so messages are printed there.
void print_to_stderr(void *, const char *text)
{
    fprintf(stderr, "%s\n", text);
}

// Global because a handler registered with atexit takes no arguments.
std::string exit_handler_marker;

void mark_exit_handlers_ran()
{
    skiff_write_file(exit_handler_marker, "ran");
}

// The save fails on the updater thread while the GUI thread lives on: the
// process ends at once, without the exit handlers and static destructors
// that would tear down what the other thread still uses.
TEST_F(FileUpdater, ManifestThatCannotBeSavedEndsTheProcess)
{
    skiff_write_file(dir.file("plain"), "x");
    // "plain" is a regular file, so no manifest can be written beneath it.
    updater.manifest_path = strdup(dir.file("plain/update_manifest.lst").c_str());
    updater.message_callback = print_to_stderr;
    add_local("skiff_v3", good_hash, 12);
    updater.unsaved_changes = 1;
    exit_handler_marker = dir.file("exit_handlers_ran");
    // The child registers a handler that would write the marker if exit ran handlers registered
    // with atexit; it must instead end with status 1 after printing the bail-out message.
    EXPECT_EXIT(
        {
            atexit(mark_exit_handlers_ran);
            updater.save_at_completion();
        },
        ::testing::ExitedWithCode(1), "Error - unable to save manifest file\\.  Bailing out\\.");
    // The marker is checked in the parent, where its absence shows the child ended without running
    // those handlers.
    EXPECT_NE(access(exit_handler_marker.c_str(), F_OK), 0);
}

} // namespace
