/*
 * Exercises a fixed-capacity text buffer whose length counts up to 6000 while its text holds at
 * most 5999 characters plus a terminator, so a length of 6000 marks a cut. The tests also cover
 * appending null, replacing with set, formatted appends, a formatted write capped at 1023
 * characters, a destructor that leaves the word dead behind, and printf reading from the buffer it
 * writes to.
 */
#include <gtest/gtest.h>

#include <string>

#include "zell_fixed_string.h"

TEST(FixedString, AppendFillsToCapacityAndReportsFullLength)
{
    zell_fixed_string s;
    std::string long_text(7000, 'x');
    s.append(long_text.c_str());
    // 7000 characters push the count to 6000, one past the 5999 characters the text can hold.
    EXPECT_EQ(s.length, 6000);
    EXPECT_EQ(std::string(s.text).size(), 5999u);
    s.append("more");
    EXPECT_EQ(s.length, 6000);
    EXPECT_EQ(s.text[5999], '\0');
    // Once full, further appends of text or of a single character change neither the length nor
    // the text.
    s.append_char('y');
    EXPECT_EQ(s.length, 6000);
    EXPECT_EQ(std::string(s.text), std::string(5999, 'x'));
}

TEST(FixedString, ExactBoundaries)
{
    struct {
        size_t first;
        int32_t length;
    } rows[] = { { 5998, 5998 }, { 5999, 5999 }, { 6000, 6000 } };
    for (auto &row : rows) {
        zell_fixed_string s;
        s.append(std::string(row.first, 'a').c_str());
        EXPECT_EQ(s.length, row.length) << row.first;
    }
}

TEST(FixedString, SingleCharacterAtTheLastSlotIsOverwrittenByTerminator)
{
    zell_fixed_string s;
    s.append(std::string(5999, 'a').c_str());
    ASSERT_EQ(s.length, 5999);
    // The 6000th character lands where the terminator must go, so it is dropped but still counted.
    s.append_char('b');
    EXPECT_EQ(s.length, 6000);
    EXPECT_EQ(s.text[5999], '\0');
    EXPECT_EQ(s.text[5998], 'a');
}

TEST(FixedString, NullAppendsMarkerAndAssignReplaces)
{
    zell_fixed_string s("abc");
    s.append(nullptr);
    EXPECT_STREQ(s.text, "abc(null)");
    EXPECT_EQ(s.length, 9);
    s.set("z");
    EXPECT_STREQ(s.text, "z");
    EXPECT_EQ(s.length, 1);
    s.append_int(-42);
    s.append_char('/');
    s.append_printf("%s-%d", "n", 7);
    EXPECT_STREQ(s.text, "z-42/n-7");
}

TEST(FixedString, FormattedMessageIsCutAtScratchSize)
{
    zell_fixed_string s;
    std::string big(3000, 'q');
    s.printf("%s", big.c_str());
    EXPECT_EQ(s.length, 1023);
}

TEST(FixedString, DestructionLeavesDeadMarker)
{
    alignas(zell_fixed_string) unsigned char storage[sizeof(zell_fixed_string)];
    zell_fixed_string *s = new (storage) zell_fixed_string("alive");
    s->~zell_fixed_string();
    const zell_fixed_string *view = reinterpret_cast<const zell_fixed_string *>(storage);
    EXPECT_STREQ(view->text, "dead");
    EXPECT_EQ(view->length, 4);
}

TEST(FixedString, PrintfMayReadItsOwnText)
{
    zell_fixed_string s("base");
    s.printf("%s/%s", s.text, "leaf");
    EXPECT_STREQ(s.text, "base/leaf");
}
