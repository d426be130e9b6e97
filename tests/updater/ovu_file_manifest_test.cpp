/*
 * Tests for ovu_file_manifest that build manifests with merge_entry, write them with save_file,
 * read them back with load_file and prune them with remove_missing_files. Small helpers merge an
 * entry built on the stack, list names by walking the linked list from entries through next, and
 * check with stat whether a path exists. The expectations fix several things: the exact text of a
 * saved file, that the newest merge comes first, and that a save passes through a ".tmp" file that
 * is gone afterwards. They also fix what each refused or failing call returns and logs.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ovu_file_manifest.h"
#include "skiff_log_capture.h"

namespace {

// The exact text save_file is expected to write before any entry; tests compare whole files
// against header plus lines, so a change to the writer's header must be made here too.
const std::string header =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

// Both hashes are 32 characters; the short-hash test shows that a 20-character hash is saved
// silently while a 19-character one is logged.
const std::string hash_a = "0123456789abcdef0123456789abcdef";
const std::string hash_b = "fedcba9876543210fedcba9876543210";

// Returns merge_entry's own result: 1 when the entry is taken, 0 for a null entry or a null name,
// as the tests below expect.
int merge(ovu_file_manifest *manifest, const char *name, const std::string &hash, int32_t size)
{
    ovu_manifest_entry entry = { const_cast<char *>(name), const_cast<char *>(hash.c_str()), size, nullptr };
    return manifest->merge_entry(&entry);
}

// The vector follows list order, which for merges is newest first, since a new name is placed at
// the head.
std::vector<std::string> names_in_order(const ovu_file_manifest &manifest)
{
    std::vector<std::string> names;
    for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next)
        names.push_back(entry->name);
    return names;
}

bool exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Four merges come out in reverse order. Each line is the hash, one space, the size right-aligned
// in 10 columns, one space, then the name verbatim, including its inner and trailing spaces. For
// example, -5 becomes eight spaces then "-5", while INT32_MIN's 11 characters simply widen the
// field.
TEST(ovu_file_manifest, save_writes_the_exact_format_newest_merge_first)
{
    skiff_temp_dir dir;
    ovu_file_manifest manifest;
    ASSERT_EQ(1, merge(&manifest, "skiff_v1", hash_a, 12));
    ASSERT_EQ(1, merge(&manifest, "beta/skiff beta ", hash_b, -5));
    ASSERT_EQ(1, merge(&manifest, "wide", hash_a, INT32_MIN));
    ASSERT_EQ(1, merge(&manifest, "full", hash_b, INT32_MAX));

    ASSERT_EQ(1, manifest.save_file(dir.file("update_manifest.lst").c_str()));
    EXPECT_EQ(header + hash_b + " 2147483647 full\n" + hash_a + " -2147483648 wide\n" + hash_b
                  + "         -5 beta/skiff beta \n" + hash_a + "         12 skiff_v1\n",
              skiff_read_file(dir.file("update_manifest.lst")));
    // The save goes through "update_manifest.lst.tmp", and that file must not remain once
    // save_file returns 1.
    EXPECT_FALSE(exists(dir.file("update_manifest.lst.tmp")));
}

TEST(ovu_file_manifest, merge_updates_a_known_name_in_place)
{
    ovu_file_manifest manifest;
    merge(&manifest, "a", hash_a, 1);
    merge(&manifest, "b", hash_a, 2);
    merge(&manifest, "c", hash_a, 3);
    // Merging a name that is already present replaces its hash and size but keeps its place: b
    // stays between c and a, and the list still holds three entries.
    ASSERT_EQ(1, merge(&manifest, "b", hash_b, 20));
    EXPECT_EQ((std::vector<std::string>{ "c", "b", "a" }), names_in_order(manifest));
    ovu_manifest_entry *b = manifest.find_entry("b");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(hash_b, b->hash);
    EXPECT_EQ(20, b->size);

    // An entry of this very manifest merged into it keeps its own hash.
    ASSERT_EQ(1, manifest.merge_entry(b));
    EXPECT_EQ(hash_b, manifest.find_entry("b")->hash);
    EXPECT_EQ(nullptr, manifest.find_entry("d"));

    skiff_log_capture log(1);
    // A null entry and an entry with a null name are both refused with 0 and an error in the log;
    // neither one changes the list.
    EXPECT_EQ(0, manifest.merge_entry(nullptr));
    ovu_manifest_entry nameless = { nullptr, const_cast<char *>(hash_a.c_str()), 1, nullptr };
    EXPECT_EQ(0, manifest.merge_entry(&nameless));
    EXPECT_TRUE(log.contains("Error in ovu_file_manifest::merge_entry()"));
    EXPECT_EQ(3u, names_in_order(manifest).size());
}

// Saving still returns 1 and writes both lines. Only the 19-character hash is reported, with its
// length, and the message ends in two newlines.
TEST(ovu_file_manifest, reports_short_hashes_but_writes_them)
{
    skiff_temp_dir dir;
    ovu_file_manifest manifest;
    merge(&manifest, "twenty", std::string(20, 'a'), 1);
    merge(&manifest, "nineteen", std::string(19, 'a'), 2);
    skiff_log_capture log(1);
    ASSERT_EQ(1, manifest.save_file(dir.file("m.lst").c_str()));
    EXPECT_EQ("Error in ovu_file_manifest::save_file(), file 'nineteen' had short hash len of 19.\n\n", log.text());
    EXPECT_EQ(header + std::string(19, 'a') + "          2 nineteen\n" + std::string(20, 'a') + "          1 twenty\n",
              skiff_read_file(dir.file("m.lst")));
}

TEST(ovu_file_manifest, leaves_out_an_entry_without_hash_so_the_file_still_loads)
{
    skiff_temp_dir dir;
    ovu_file_manifest manifest;
    merge(&manifest, "kept", hash_a, 1);
    merge(&manifest, "cleared", hash_a, 2);
    ovu_manifest_entry hashless = { const_cast<char *>("cleared"), nullptr, 3, nullptr };
    // Merging with a null hash clears the stored hash and updates the size. The later save then
    // logs the entry and drops its line, which keeps the file loadable, since load_file rejects a
    // line whose hash field is bad or missing.
    ASSERT_EQ(1, manifest.merge_entry(&hashless));
    EXPECT_EQ(nullptr, manifest.find_entry("cleared")->hash);
    EXPECT_EQ(3, manifest.find_entry("cleared")->size);

    skiff_log_capture log(1);
    std::string path = dir.file("m.lst");
    ASSERT_EQ(1, manifest.save_file(path.c_str()));
    EXPECT_EQ("Error in ovu_file_manifest::save_file(), file 'cleared' has no hash and is left out.\n", log.text());
    EXPECT_EQ(header + hash_a + "          1 kept\n", skiff_read_file(path));
}

TEST(ovu_file_manifest, load_save_load_keeps_names_and_order)
{
    skiff_temp_dir dir;
    std::string path = dir.file("m.lst");
    // The file mixes in a comment, CRLF endings, a tab-only line, a tab before the size, and a
    // last line without a newline. Expected result: "\r" is dropped, while inner and trailing
    // spaces stay part of the name.
    skiff_write_file(path, header + "# a comment\r\n\t\n" + hash_a + " 12 inner  spaces\r\n" + hash_b
                               + "\t 7 trailing  \n" + hash_a + " 0 sub/dir/file");
    ovu_file_manifest manifest;
    merge(&manifest, "stale", hash_a, 1);
    // Loading replaces what was merged before ("stale" is gone), returns the entry count, and
    // keeps the file's order, unlike merging, which prepends.
    ASSERT_EQ(3, manifest.load_file(path.c_str()));
    EXPECT_EQ((std::vector<std::string>{ "inner  spaces", "trailing  ", "sub/dir/file" }), names_in_order(manifest));
    EXPECT_EQ(nullptr, manifest.find_entry("stale"));

    std::string saved = dir.file("saved.lst");
    ASSERT_EQ(1, manifest.save_file(saved.c_str()));
    ovu_file_manifest reloaded;
    ASSERT_EQ(3, reloaded.load_file(saved.c_str()));
    for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next) {
        const ovu_manifest_entry *copy = reloaded.find_entry(entry->name);
        ASSERT_NE(nullptr, copy) << entry->name;
        EXPECT_STREQ(entry->hash, copy->hash);
        EXPECT_EQ(entry->size, copy->size);
    }
    std::string again = dir.file("again.lst");
    ASSERT_EQ(1, reloaded.save_file(again.c_str()));
    // A save of a reloaded manifest must be byte-identical to the save it was loaded from, so load
    // and save are exact inverses for these names.
    EXPECT_EQ(skiff_read_file(saved), skiff_read_file(again));
}

TEST(ovu_file_manifest, reloading_replaces_every_entry)
{
    skiff_temp_dir dir;
    std::string path = dir.file("m.lst");
    skiff_write_file(path, header + hash_a + " 1 one\n" + hash_b + " 2 two\n");
    ovu_file_manifest manifest;
    ASSERT_EQ(2, manifest.load_file(path.c_str()));
    // Loading the same file twice still gives two entries, not four, and index.count agrees with
    // the list.
    ASSERT_EQ(2, manifest.load_file(path.c_str()));
    EXPECT_EQ((std::vector<std::string>{ "one", "two" }), names_in_order(manifest));
    EXPECT_EQ(2u, manifest.index.count);
    // Removing every file empties list and index together.
    EXPECT_EQ(0, manifest.remove_missing_files(dir.file("nowhere").c_str()));
    EXPECT_EQ(0u, manifest.index.count);
    EXPECT_EQ(nullptr, manifest.find_entry("one"));

    skiff_write_file(path, header);
    // A file holding only the header loads 0 entries, which counts as success, unlike the -1 of a
    // failed load.
    EXPECT_EQ(0, manifest.load_file(path.c_str()));
}

TEST(ovu_file_manifest, failed_loads_return_minus_one)
{
    skiff_temp_dir dir;
    ovu_file_manifest manifest;
    merge(&manifest, "kept", hash_a, 1);
    // A missing file returns -1 and leaves the existing entries untouched.
    EXPECT_EQ(-1, manifest.load_file(dir.file("missing.lst").c_str()));
    EXPECT_EQ((std::vector<std::string>{ "kept" }), names_in_order(manifest));

    std::string path = dir.file("bad.lst");
    skiff_write_file(path, header + hash_a + " 1 one\n" + hash_b + " 2 two\nnot a hash 3 three\n" + hash_a + " 4 four\n");
    skiff_log_capture log(1);
    // A bad line also gives -1, but this time the old entries are already replaced. Lines read
    // before the bad one stay loaded and the lines after it ("four") are never read.
    EXPECT_EQ(-1, manifest.load_file(path.c_str()));
    EXPECT_EQ((std::vector<std::string>{ "one", "two" }), names_in_order(manifest));
    EXPECT_EQ("Syntax error in file manifest - bad or missing hash field for line:\nnot a hash 3 three\n", log.text());
}

TEST(ovu_file_manifest, cuts_long_lines_at_1023_characters)
{
    skiff_temp_dir dir;
    std::string path = dir.file("m.lst");
    std::string prefix = hash_a + " 1 ";
    // The prefix is 32 hash characters plus " 1 ", 35 in all, so the name keeps 1023 - 35 = 988
    // characters. The rest of the long line is discarded rather than read as a new line, which is
    // why the count is 2 and the second entry is "next".
    skiff_write_file(path, prefix + std::string(1100, 'n') + "\n" + hash_b + " 2 next\n");
    skiff_log_capture log(1);
    ovu_file_manifest manifest;
    ASSERT_EQ(2, manifest.load_file(path.c_str()));
    EXPECT_EQ(std::string(1023 - prefix.size(), 'n'), manifest.entries->name);
    EXPECT_STREQ("next", manifest.entries->next->name);
    EXPECT_TRUE(log.contains("Warning in fget_line(), string overflow."));
}

// remove_missing_files checks each name under the given directory and keeps only regular files: a
// missing name and a directory are both dropped. It returns the number kept, 2 here, and leaves
// the survivors in their order with a matching index count.
TEST(ovu_file_manifest, remove_missing_files_keeps_only_regular_files)
{
    skiff_temp_dir dir;
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir(dir.file("a_directory").c_str(), 0700));
    skiff_write_file(dir.file("first"), "x");
    skiff_write_file(dir.file("sub/second"), "y");
    ovu_file_manifest manifest;
    merge(&manifest, "first", hash_a, 1);
    merge(&manifest, "gone", hash_a, 1);
    merge(&manifest, "a_directory", hash_a, 1);
    merge(&manifest, "sub/second", hash_a, 1);

    EXPECT_EQ(2, manifest.remove_missing_files(dir.path().c_str()));
    EXPECT_EQ((std::vector<std::string>{ "sub/second", "first" }), names_in_order(manifest));
    EXPECT_EQ(nullptr, manifest.find_entry("gone"));
    EXPECT_EQ(nullptr, manifest.find_entry("a_directory"));
    EXPECT_EQ(2u, manifest.index.count);

    // Without a directory the names are paths of their own.
    ovu_file_manifest absolute;
    merge(&absolute, dir.file("first").c_str(), hash_a, 1);
    merge(&absolute, dir.file("gone").c_str(), hash_a, 1);
    // With a null or empty directory each name is checked as a path of its own. The second call
    // still returns 1 because "gone" was removed by the first.
    EXPECT_EQ(1, absolute.remove_missing_files(nullptr));
    EXPECT_EQ(1, absolute.remove_missing_files(""));
}

// What keeps a save from completing, set up beside an old manifest.
enum save_obstacle { temporary_is_directory, target_is_directory, file_size_limit };

// One save failure: a label for the trace, the obstacle to set up, and the fixed start of the
// expected error message.
struct save_failure_case {
    const char *what;
    save_obstacle obstacle;
    const char *reason;   // the message names the manifest, or for a failed write the temporary file
};

const save_failure_case save_failures[] = {
    { "temporary file can't be opened", temporary_is_directory, "unable to save file '" },
    { "rename can't replace the target", target_is_directory, "unable to replace file '" },
    { "a write fails", file_size_limit, "unable to write file '" },
};

TEST(ovu_file_manifest, failed_save_leaves_the_old_manifest_and_no_temporary)
{
    // Each case runs in a fresh temporary directory, so a directory or file left by one obstacle
    // cannot affect the next.
    for (const save_failure_case &c : save_failures) {
        SCOPED_TRACE(c.what);
        skiff_temp_dir dir;
        std::string path = dir.file("update_manifest.lst");
        std::string old_text = header + hash_a + " 1 old\n";
        if (c.obstacle == target_is_directory) {
            ASSERT_EQ(0, mkdir(path.c_str(), 0700));
            skiff_write_file(path + "/inside", "keep");
        } else {
            skiff_write_file(path, old_text);
        }
        if (c.obstacle == temporary_is_directory) {
            ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));
        }

        ovu_file_manifest manifest;
        // Fifty lines of over 40 bytes each plus the header come well past the 1000-byte limit set
        // below, so the write fails partway through.
        for (int i = 0; i < 50; i++)
            merge(&manifest, ("new_" + std::to_string(i)).c_str(), hash_b, i);

        struct rlimit saved_limit;
        ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved_limit));
        // SIGXFSZ is ignored for every case so that going past RLIMIT_FSIZE makes the write fail
        // instead of killing the test process. Both the limit and the handler are restored
        // straight after the save, before any check that could end the loop.
        void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
        if (c.obstacle == file_size_limit) {
            struct rlimit small = saved_limit;
            small.rlim_cur = 1000;
            ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
        }
        skiff_log_capture log(1);
        int saved = manifest.save_file(path.c_str());
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        signal(SIGXFSZ, saved_handler);

        EXPECT_EQ(0, saved);
        // Only a failed write names the temporary file in the message; the other two failures name
        // the manifest path.
        std::string named = c.obstacle == file_size_limit ? path + ".tmp" : path;
        EXPECT_TRUE(log.contains("Error in ovu_file_manifest::save_file() - " + std::string(c.reason) + named + "'.\n"))
            << log.text();
        if (c.obstacle == target_is_directory) {
            EXPECT_EQ("keep", skiff_read_file(path + "/inside"));
        } else {
            EXPECT_EQ(old_text, skiff_read_file(path));
        }
        // When the obstacle is a directory at the ".tmp" path, that directory is expected to still
        // be there.
        if (c.obstacle != temporary_is_directory) {
            EXPECT_FALSE(exists(path + ".tmp"));
        }
    }
}

// Every entry point refuses a null path: load_file with -1, both save calls with 0, and find_entry
// with nullptr.
TEST(ovu_file_manifest, null_paths_fail)
{
    skiff_log_capture log(1);
    ovu_file_manifest manifest;
    EXPECT_EQ(-1, manifest.load_file(nullptr));
    EXPECT_EQ(0, manifest.save_file(nullptr));
    EXPECT_EQ(0, manifest.save_format(nullptr));
    EXPECT_EQ(nullptr, manifest.find_entry(nullptr));
}

} // namespace
