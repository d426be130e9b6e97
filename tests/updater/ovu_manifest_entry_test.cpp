/*
 * Tests ovu_parse_manifest_line, which turns one manifest text line into an ovu_manifest_entry
 * holding a hash, a size and a name. Each table row gives a line, whether the parser accepts it,
 * the syntax message it must log when it refuses, and the entry it must hand back. Blank and
 * comment lines are accepted without an entry. Every returned entry is freed with
 * ovu_manifest_entry_release, and log output is captured so rows that must log nothing are checked
 * as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "ovu_manifest_entry.h"
#include "skiff_log_capture.h"

namespace {

// Each reason follows the source label in the logged message, which then repeats the refused line
// on a line of its own.
const char hash_reason[] = " - bad or missing hash field for line:";
const char size_reason[] = " - bad or missing file size for line:";
const char name_reason[] = " - missing file name for line:";

// Per the rows, the first ten hash characters must be lowercase hex: an eleventh 'g' passes, an
// 'A' among the first ten does not. The size keeps its leading sign and digits ("12abc" gives 12,
// "+abc" gives 0), while "-x" or no size is refused. The name is the rest of the line, with inner
// and trailing spaces kept.
struct parse_case {
    const char *line;
    int accepted;
    const char *reason;   // the syntax message when refused
    const char *hash;     // null: no entry expected
    int32_t size;
    const char *name;
};

const parse_case parse_cases[] = {
    { "", 1, nullptr, nullptr, 0, nullptr },
    { "   # 0123456789 12 name", 1, nullptr, nullptr, 0, nullptr },
    { "\t\t\t", 1, nullptr, nullptr, 0, nullptr },
    { "0123456789abcdef 12 skiff_v1", 1, nullptr, "0123456789abcdef", 12, "skiff_v1" },
    { " \t0123456789\t7\tdir/skiff", 1, nullptr, "0123456789", 7, "dir/skiff" },
    { "0123456789g 3 eleventh", 1, nullptr, "0123456789g", 3, "eleventh" },
    { "0123456789 +abc plus", 1, nullptr, "0123456789", 0, "plus" },
    { "0123456789 12abc digits", 1, nullptr, "0123456789", 12, "digits" },
    { "0123456789 -7  inner  spaces  ", 1, nullptr, "0123456789", -7, "inner  spaces  " },
    { "012345678 5 nine", 0, hash_reason, nullptr, 0, nullptr },
    { "0123A56789 5 upper", 0, hash_reason, nullptr, 0, nullptr },
    { "  01234", 0, hash_reason, nullptr, 0, nullptr },
    { "0123456789 -x minus", 0, size_reason, nullptr, 0, nullptr },
    { "0123456789 name", 0, size_reason, nullptr, 0, nullptr },
    { "0123456789", 0, size_reason, nullptr, 0, nullptr },
    { "0123456789 12", 0, name_reason, nullptr, 0, nullptr },
    { "0123456789 12 \t ", 0, name_reason, nullptr, 0, nullptr },
};

TEST(ovu_parse_manifest_line, reads_entries_and_reports_each_syntax_error)
{
    for (const parse_case &c : parse_cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        skiff_log_capture log(1);
        // The output pointer starts non-null, so a row without an entry proves the parser writes
        // nullptr rather than leaving the output alone.
        ovu_manifest_entry sentinel = {};
        ovu_manifest_entry *entry = &sentinel;
        EXPECT_EQ(c.accepted, ovu_parse_manifest_line("file manifest", c.line, &entry));
        if (c.hash == nullptr) {
            EXPECT_EQ(nullptr, entry);
        } else {
            ASSERT_NE(nullptr, entry);
            EXPECT_STREQ(c.hash, entry->hash);
            EXPECT_EQ(c.size, entry->size);
            EXPECT_STREQ(c.name, entry->name);
            // A single parsed line is never linked to others, so next must be null.
            EXPECT_EQ(nullptr, entry->next);
            ovu_manifest_entry_release(entry);
        }
        // Accepted rows expect an empty log; refused rows expect exactly one message built from
        // the label passed above, the reason and the line.
        std::string expected_log;
        if (c.reason != nullptr)
            expected_log = std::string("Syntax error in file manifest") + c.reason + "\n" + c.line + "\n";
        EXPECT_EQ(expected_log, log.text());
    }
}

TEST(ovu_parse_manifest_line, keeps_at_most_5999_characters_of_a_hash)
{
    // A 7000-character hash overflows the kept length, yet the entry is still returned with the
    // size and name after it, so the surplus is skipped rather than read as the next field.
    std::string line = std::string(7000, 'a') + " 1 long";
    ovu_manifest_entry *entry = nullptr;
    ASSERT_EQ(1, ovu_parse_manifest_line("downloaded data", line.c_str(), &entry));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(std::string(5999, 'a'), entry->hash);
    EXPECT_STREQ("long", entry->name);
    ovu_manifest_entry_release(entry);
}

TEST(ovu_parse_manifest_line, null_arguments_fail_without_an_entry)
{
    skiff_log_capture log(1);
    ovu_manifest_entry *entry = nullptr;
    // A null line fails and clears the output, a null output pointer fails too, and the failures
    // log the function's error message.
    EXPECT_EQ(0, ovu_parse_manifest_line("file manifest", nullptr, &entry));
    EXPECT_EQ(nullptr, entry);
    EXPECT_EQ(0, ovu_parse_manifest_line("file manifest", "0123456789 1 x", nullptr));
    EXPECT_TRUE(log.contains("Error in ovu_parse_manifest_line()"));
}

} // namespace
