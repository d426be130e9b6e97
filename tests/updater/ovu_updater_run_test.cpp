/*
 * Exercises how the updater picks files to fetch, reports progress and prints its log, all through
 * process-wide settings: verbose_printing, the beta query set with ovu_set_beta_query,
 * last_percent_print_time, and the debug level each skiff_log_capture is opened with. The choice
 * tests lay files out in a temporary destination directory and merge local manifest entries into
 * an ovu_file_updater. They then link remote entries through their next pointers and read back the
 * entries ovu_choose_update_files put into a zell_string_list. Those settings outlive a single
 * test, so the fixture resets verbose mode and the beta query in TearDown. Each progress test
 * zeroes last_percent_print_time itself before its first report.
 */
#include "ovu_updater_run.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "ovu_file_updater.h"
#include "skiff_log_capture.h"
#include "zell_string_list.h"

namespace {

// Every remote entry carries published_hash, so a local entry with other_hash disagrees with the
// server only in its hash.
const char published_hash[] = "aaaaaaaaaa000000000000000000000000000000";
const char other_hash[] = "bbbbbbbbbb000000000000000000000000000000";

// Beta query that always answers on; a case with beta 0 installs nullptr instead, and no beta
// build is then chosen.
int beta_on() { return 1; }

// Keeps every percentage handed to the receiver, in call order, so tests can index the values by
// call.
struct recording_receiver : ovu_progress_receiver {
    std::vector<double> values;
    void set_download_progress(double percent) override { values.push_back(percent); }
};

// Restores the run's process-wide settings after each test.
class UpdaterRunSettings : public ::testing::Test {
protected:
    // Without this reset, verbose mode or a beta query left by one test would change what the next
    // test chooses and logs.
    void TearDown() override
    {
        verbose_printing = 0;
        ovu_set_beta_query(nullptr);
    }
};

// The state of one directory: files on disk (name, bytes) and manifest
// entries (name, size, hash) as the previous run left them.
struct installed_file {
    const char *name;
    const char *content;
    const char *manifest_hash; // null: not in the manifest
};

// One scenario: chosen lists the expected names in the order they end up in the list.
struct choice_case {
    const char *label;
    std::vector<const char *> remote; // server order; sizes are those of published content
    std::vector<installed_file> installed;
    int beta;
    std::vector<std::string> chosen;
};

// These bytes are what a build is published as, and their size is the size every manifest entry in
// the choice test advertises. For example, "skiff_v3" gives 9 + 8 = 17 bytes.
std::string published_content(const char *name) { return std::string("build of ") + name; }

using UpdaterRunChoice = UpdaterRunSettings;

// Across the cases, the first entry of each kind (and, with beta on, the first beta entry) is
// fetched unless it is on disk with a matching manifest entry. A later entry is fetched only when
// a file of that name is on disk with another size.
TEST_F(UpdaterRunChoice, FirstOfEachKindAndAnyFileOfAnotherSize)
{
    // Trace of "older build of another size": skiff_v3 is on disk with 17 bytes and the published
    // hash, so it is skipped. skiff_v2 is on disk as the 3 bytes of "cut" against an advertised
    // 17, so it alone is chosen.
    const choice_case cases[] = {
        {"nothing installed, beta off", {"skiff_v3", "skiff_v2", "skiff_beta_v1"}, {}, 0, {"skiff_v3"}},
        {"nothing installed, beta on", {"skiff_v3", "skiff_v2", "skiff_beta_v1"}, {}, 1, {"skiff_v3", "skiff_beta_v1"}},
        {"newest installed and current",
         {"skiff_v3", "skiff_v2"},
         {{"skiff_v3", "build of skiff_v3", published_hash}},
         0,
         {}},
        {"older build of another size",
         {"skiff_v3", "skiff_v2"},
         {{"skiff_v3", "build of skiff_v3", published_hash}, {"skiff_v2", "cut", published_hash}},
         0,
         {"skiff_v2"}},
        {"newest with another hash",
         {"skiff_v3", "skiff_v2"},
         {{"skiff_v3", "build of skiff_v3", other_hash}},
         0,
         {"skiff_v3"}},
        {"file present but not in the manifest",
         {"skiff_v3"},
         {{"skiff_v3", "build of skiff_v3", nullptr}},
         0,
         {"skiff_v3"}},
        {"newest beta current, older beta missing",
         {"skiff_v3", "skiff_beta_v2", "skiff_beta_v1"},
         {{"skiff_beta_v2", "build of skiff_beta_v2", published_hash}},
         1,
         {"skiff_v3"}},
        {"beta listed first", {"skiff_beta_v2", "skiff_v3"}, {}, 1, {"skiff_beta_v2", "skiff_v3"}},
        {"nothing listed", {}, {}, 1, {}},
    };
    // Each case gets a fresh directory, updater and list, so no state carries between cases.
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.label);
        skiff_temp_dir dir;
        ovu_set_beta_query(c.beta ? beta_on : nullptr);
        ovu_file_updater updater;
        // The choice reads files from this directory, so a failure here would make every
        // expectation meaningless.
        ASSERT_EQ(updater.set_destination_directory(dir.path().c_str()), 1);
        for (const installed_file &file : c.installed) {
            // The file always goes to disk; a manifest entry is added only when a hash is given.
            skiff_write_file(dir.file(file.name), file.content);
            if (file.manifest_hash == nullptr)
                continue;
            // The local size is the published size, not the size of the bytes written. A file such
            // as "cut" therefore disagrees with its manifest entry only on disk. The casts drop
            // const because the entry's fields are plain char pointers.
            ovu_manifest_entry local = {(char *)file.name, (char *)file.manifest_hash,
                                        (int32_t)published_content(file.name).size(), nullptr};
            updater.manifest.merge_entry(&local);
        }
        // The vector is sized once before linking, so the element addresses stored in next stay
        // valid.
        std::vector<ovu_manifest_entry> remote(c.remote.size());
        for (size_t i = 0; i < c.remote.size(); i++) {
            remote[i] = {(char *)c.remote[i], (char *)published_hash,
                         (int32_t)published_content(c.remote[i]).size(), nullptr};
            // Each entry points to the one after it; the last keeps the nullptr from its
            // initializer, which ends the list.
            if (i > 0)
                remote[i - 1].next = &remote[i];
        }
        zell_string_list chosen;
        chosen.init();
        // An empty remote list is passed as nullptr, because taking &remote[0] of an empty vector
        // is not allowed.
        ovu_choose_update_files(&updater, remote.empty() ? nullptr : &remote[0], dir.path().c_str(), &chosen);
        std::vector<std::string> names;
        // The list holds entry pointers as untyped items, so each is cast back to read its name.
        for (int32_t i = 0; i < chosen.count; i++)
            names.push_back(((const ovu_manifest_entry *)chosen.items[i])->name);
        EXPECT_EQ(names, c.chosen);
        chosen.release();
    }
}

// The first file is missing on disk and the second remote entry has no name. skiff_v2 is on disk
// with 3 bytes against 17, and skiff_beta_v2 matches its 22-byte entry. Two files are chosen,
// skiff_v3 and skiff_v2, and the log gives one reason line per entry.
TEST_F(UpdaterRunChoice, VerboseModeTellsWhy)
{
    skiff_temp_dir dir;
    skiff_log_capture log(1);
    verbose_printing = 1;
    ovu_set_beta_query(beta_on);
    ovu_file_updater updater;
    ASSERT_EQ(updater.set_destination_directory(dir.path().c_str()), 1);
    skiff_write_file(dir.file("skiff_v2"), "cut");
    skiff_write_file(dir.file("skiff_beta_v2"), "build of skiff_beta_v2");
    // 22 is the length of "build of skiff_beta_v2", the bytes written to disk for it.
    ovu_manifest_entry local = {(char *)"skiff_beta_v2", (char *)published_hash, 22, nullptr};
    updater.manifest.merge_entry(&local);

    ovu_manifest_entry remote[] = {
        {(char *)"skiff_v3", (char *)published_hash, 17, nullptr},
        {nullptr, (char *)published_hash, 17, nullptr},
        {(char *)"skiff_v2", (char *)published_hash, 17, nullptr},
        {(char *)"skiff_beta_v2", (char *)published_hash, 22, nullptr},
    };
    // Links entry i to entry i + 1 for all but the last, leaving the last next null.
    for (size_t i = 0; i + 1 < sizeof remote / sizeof remote[0]; i++)
        remote[i].next = &remote[i + 1];
    zell_string_list chosen;
    chosen.init();
    ovu_choose_update_files(&updater, remote, dir.path().c_str(), &chosen);
    EXPECT_EQ(chosen.count, 2);
    chosen.release();
    // The lines are searched for as one block anywhere in the log, so other output may come before
    // or after them but not between them.
    const std::string expected = "No backing file for '" + dir.file("skiff_v3") + "'.\n"
                                 "Found first file 'skiff_v3'.\n"
                                 "Error in run_executable_updater(), got null filename?\n"
                                 "File 'skiff_v2' had different expected size, forcing update.\n"
                                 "File 'skiff_beta_v2' up to date.\n";
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
}

// Calls i = 0..100 report i * 2 of 200, so call i reports i percent and values[25] is 25. The log
// may gain at most one line per wall-clock second the loop spans.
TEST_F(UpdaterRunSettings, OverallProgressWritesAtMostOneLinePerSecond)
{
    skiff_log_capture log(1);
    recording_receiver receiver;
    // With the last print time at zero, the first report always prints, which the check on the
    // text's start relies on.
    last_percent_print_time = 0;
    time_t start = time(nullptr);
    for (int i = 0; i <= 100; i++)
        report_overall_progress(&receiver, i * 2, 200);
    time_t end = time(nullptr);
    ASSERT_EQ(receiver.values.size(), 101u);
    EXPECT_EQ(receiver.values[25], 25.0);
    EXPECT_EQ(receiver.values[100], 100.0);
    std::string text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("% complete.\n"); at != std::string::npos; at = text.find("% complete.\n", at + 1))
        lines++;
    EXPECT_GE(lines, 1u);
    // Seconds elapsed plus one bounds the count, because the first line prints in the starting
    // second.
    EXPECT_LE(lines, (size_t)(end - start + 1));
    EXPECT_EQ(text.rfind("  0.0% complete.\n", 0), 0u) << text;

    log.reset();
    last_percent_print_time = 0;
    // With a total of 0, 7 done is reported as 700.0, the same as with a total of 1, and the line
    // is printed in the same field width.
    report_overall_progress(&receiver, 7, 0);
    EXPECT_EQ(receiver.values.back(), 700.0);
    EXPECT_EQ(log.text(), "700.0% complete.\n");
}

// In verbose mode the receiver still gets 50 percent and the print time still advances. The log
// holds only two dots and a newline, with no percentage line.
TEST_F(UpdaterRunSettings, VerboseModePrintsDotsInsteadOfPercentages)
{
    skiff_log_capture log(1);
    recording_receiver receiver;
    verbose_printing = 1;
    last_percent_print_time = 0;
    report_overall_progress(&receiver, 1, 2);
    print_file_progress(nullptr, 10, 30);
    print_file_progress(nullptr, 30, 30);
    EXPECT_EQ(log.text(), "..\n");
    EXPECT_EQ(receiver.values, std::vector<double>{50.0});
    EXPECT_NE(last_percent_print_time, 0);
}

// The summary comes first, only in verbose mode at the most detailed level;
// a run without a local manifest path then gives up before any fetch.
TEST_F(UpdaterRunSettings, SummaryThenARunWithoutALocalManifestPathGivesUp)
{
    const struct {
        int level;
        int verbose;
        bool summary;
    } cases[] = {{3, 1, true}, {2, 1, false}, {3, 0, false}};
    const std::string summary = "Filesystem updater -------\n"
                                "Server name:       127.0.0.1\n"
                                "Root path:         (null)\n"
                                "Remote file list:  list.txt.gz\n"
                                "Local manifest:    (null)\n"
                                "Destination path:  /nowhere/executables\n"
                                "Temporary file:    /nowhere/download.tmp\n";
    for (const auto &c : cases) {
        // The trace label packs both settings, e.g. 31 for level 3 with verbose on.
        SCOPED_TRACE(c.level * 10 + c.verbose);
        skiff_log_capture log(c.level);
        verbose_printing = c.verbose;
        // The summary below shows how the arguments map: server name, root path, remote file list,
        // local manifest, destination and temporary file, with nulls printed as "(null)". A null
        // local manifest makes the run return 0.
        EXPECT_EQ(run_executable_updater(nullptr, "127.0.0.1", nullptr, "list.txt.gz", nullptr,
                                         "/nowhere/executables", "/nowhere/download.tmp"),
                  0);
        std::string text = log.text();
        // rfind with start 0 can only match at offset 0, so this checks that the log begins with
        // the summary.
        EXPECT_EQ(text.rfind(summary, 0) == 0, c.summary) << text;
        EXPECT_NE(text.find("Error in run_executable_updater(), NULL local manifest path."), std::string::npos);
    }
}

// Level 0 silences every printer. At level 1, the run and updater messages appear, and one pair of
// progress calls adds "..\n" only in verbose mode.
TEST_F(UpdaterRunSettings, PrintersHonourTheDebugLevel)
{
    struct {
        int level;
        int verbose;
        const char *expected;
    } cases[] = {
        {0, 1, ""},
        {1, 0, "run\nupdater\n..\n"},
        {1, 1, "run\nupdater\n..\n..\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level * 10 + c.verbose);
        skiff_log_capture log(c.level);
        verbose_printing = c.verbose;
        print_run_message("run");
        print_updater_message(nullptr, "updater");
        print_fetch_progress(nullptr, 1, 2);
        print_fetch_progress(nullptr, 2, 2);
        print_file_progress(nullptr, 1, 2);
        print_file_progress(nullptr, 2, 2);
        EXPECT_EQ(log.text(), c.expected);
    }
}

} // namespace
