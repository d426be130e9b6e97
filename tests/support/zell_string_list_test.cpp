/*
 * Checks a list of string pointers that starts in 64 inline slots and moves to the heap at the
 * 65th entry. From there its capacity doubles, and it keeps the caller's pointers rather than
 * copies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zell_string_list.h"

TEST(StringList, MovesToTheHeapAtThe65thEntryKeepingOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; i++)
        names.push_back("name" + std::to_string(i));
    zell_string_list list;
    list.init();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(list.append(names[i].c_str()), 1);
    EXPECT_EQ(list.items, list.inline_items);
    EXPECT_EQ(list.capacity, 64);
    ASSERT_EQ(list.append(names[64].c_str()), 1);
    EXPECT_NE(list.items, list.inline_items);
    EXPECT_EQ(list.capacity, 128);
    for (int i = 65; i < 300; i++)
        ASSERT_EQ(list.append(names[i].c_str()), 1);
    // 300 entries grow the heap array from 128 to 256 and then to 512.
    EXPECT_EQ(list.capacity, 512);
    ASSERT_EQ(list.count, 300);
    for (int i = 0; i < 300; i++)
        EXPECT_EQ(list.items[i], names[i].c_str()) << i;
    list.release();
    EXPECT_EQ(list.items, nullptr);
}

TEST(StringList, SmallListKeepsNullEntriesAndNeedsNoHeap)
{
    zell_string_list list;
    list.init();
    list.append("a");
    list.append(nullptr);
    EXPECT_EQ(list.count, 2);
    EXPECT_STREQ(list.items[0], "a");
    EXPECT_EQ(list.items[1], nullptr);
    // Releasing inline storage must not hand it to free (ASan would object).
    list.release();
    EXPECT_EQ(list.items, nullptr);
    // Calling init after release puts the list back on its empty inline slots.
    list.init();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, list.inline_items);
}
