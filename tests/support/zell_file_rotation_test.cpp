/*
 * Checks zell_rotate_file_over, which moves a file to its older name only when its size is past a
 * byte limit, returning 1 for a move and 0 otherwise. With a limit of 8, the table covers a
 * missing file, an empty one, exactly 8 bytes, 9 bytes, and 12 bytes over an existing older file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "skiff_log_capture.h"
#include "zell_file_rotation.h"

namespace {

struct rotation_case {
    const char *label;
    const char *content; // null: no file at all
    // Whether an older file is planted before the call.
    bool older_exists;
    int rotated;
};

const rotation_case rotation_cases[] = {
    { "missing", nullptr, true, 0 },
    { "empty", "", false, 0 },
    { "at_the_limit", "12345678", true, 0 },
    { "one_over", "123456789", false, 1 },
    { "over_replacing_older", "123456789abc", true, 1 },
};

TEST(zell_rotate_file_over, renames_only_a_file_past_the_limit)
{
    for (const rotation_case &c : rotation_cases) {
        SCOPED_TRACE(c.label);
        skiff_temp_dir dir;
        std::string path = dir.file("log.txt");
        std::string old_path = dir.file("log.old.txt");
        if (c.content != nullptr)
            skiff_write_file(path, c.content);
        if (c.older_exists)
            skiff_write_file(old_path, "older");

        EXPECT_EQ(zell_rotate_file_over(path.c_str(), old_path.c_str(), 8), c.rotated);

        struct stat status;
        if (c.rotated) {
            EXPECT_NE(stat(path.c_str(), &status), 0);
            // The moved contents replace whatever the older file held.
            EXPECT_EQ(skiff_read_file(old_path), c.content);
        } else {
            EXPECT_EQ(stat(path.c_str(), &status) == 0, c.content != nullptr);
            if (c.content != nullptr) {
                EXPECT_EQ(skiff_read_file(path), c.content);
            }
            EXPECT_EQ(stat(old_path.c_str(), &status) == 0, c.older_exists);
        }
    }
}

TEST(zell_rotate_file_over, leaves_directories_and_null_paths_alone)
{
    skiff_temp_dir dir;
    std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // A directory stays put even with limit -1, and a null path on either side returns 0.
    EXPECT_EQ(zell_rotate_file_over(sub.c_str(), dir.file("sub.old").c_str(), -1), 0);
    struct stat status;
    EXPECT_EQ(stat(sub.c_str(), &status), 0);
    EXPECT_EQ(zell_rotate_file_over(nullptr, dir.file("x").c_str(), 0), 0);
    EXPECT_EQ(zell_rotate_file_over(sub.c_str(), nullptr, 0), 0);
}

} // namespace
