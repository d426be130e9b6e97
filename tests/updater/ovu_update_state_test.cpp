// The accepted publication version, kept in the configuration directory.

#include "ovu_update_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "skiff_log_capture.h"

namespace {

bool exists(const std::string &path)
{
    // stat succeeding is enough, so a directory at the path counts as well as a file.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(UpdateState, NoFileMeansNothingAccepted)
{
    skiff_temp_dir dir;
    // 0 stands for nothing accepted, both for a missing file and for a null path.
    EXPECT_EQ(ovu_load_accepted_version(dir.file("accepted_version.txt").c_str()), 0u);
    EXPECT_EQ(ovu_load_accepted_version(nullptr), 0u);
}

TEST(UpdateState, SavedVersionReadsBackAndLeavesNoTemporaryFile)
{
    skiff_temp_dir dir;
    std::string path = dir.file("accepted_version.txt");
    for (uint64_t version : {1ull, 1799798400ull, 9223372036854775807ull}) {
        ASSERT_EQ(ovu_save_accepted_version(path.c_str(), version), 1);
        EXPECT_EQ(ovu_load_accepted_version(path.c_str()), version);
        // The file holds the decimal version and one line feed. The temporary path + ".tmp" used
        // while saving is gone afterwards.
        EXPECT_EQ(skiff_read_file(path), std::to_string(version) + "\n");
        EXPECT_FALSE(exists(path + ".tmp"));
    }
}

TEST(UpdateState, UnreadableContentMeansNothingAccepted)
{
    skiff_temp_dir dir;
    std::string path = dir.file("accepted_version.txt");
    // Empty text, a lone line feed, trailing junk, a sign, a missing final line feed and a value
    // too big for 64 bits all read as 0.
    for (const char *text : {"", "\n", "12x\n", "-5\n", "12", "99999999999999999999999\n"}) {
        skiff_write_file(path, text);
        EXPECT_EQ(ovu_load_accepted_version(path.c_str()), 0u) << text;
    }
}

TEST(UpdateState, FailedSaveKeepsTheOldFile)
{
    skiff_temp_dir dir;
    std::string path = dir.file("accepted_version.txt");
    ASSERT_EQ(ovu_save_accepted_version(path.c_str(), 5), 1);
    // The temporary file's place is taken by a directory: the save cannot
    // start, and the stored version must survive it.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
    EXPECT_EQ(ovu_save_accepted_version(path.c_str(), 6), 0);
    EXPECT_EQ(ovu_load_accepted_version(path.c_str()), 5u);
    // A path whose directory does not exist also makes the save return 0.
    EXPECT_EQ(ovu_save_accepted_version(dir.file("missing/accepted_version.txt").c_str(), 6), 0);
}

} // namespace
