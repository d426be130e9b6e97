/*
 * Checks a priority queue of string pointers ordered by a caller-supplied compare. pop returns the
 * item the compare ranks lowest, and nullptr when the queue is empty. The tests cover reversed
 * order, growth, duplicates mixed with pops, and a queue whose init was refused.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skiff_log_capture.h"
#include "zell_string_queue.h"

namespace {

// Reversing the strcmp arguments makes later texts rank lower, so they pop first.
int newest_first(const char *a, const char *b)
{
    return strcmp(b, a);
}

int oldest_first(const char *a, const char *b)
{
    return strcmp(a, b);
}

}  // namespace

TEST(StringQueue, PopsLowestFirst)
{
    zell_string_queue queue;
    ASSERT_EQ(queue.init(newest_first), 1);
    queue.push("a");
    queue.push("c");
    queue.push(nullptr);
    queue.push("b");
    EXPECT_STREQ(queue.pop(), "c");
    EXPECT_STREQ(queue.pop(), "b");
    EXPECT_STREQ(queue.pop(), "a");
    EXPECT_EQ(queue.pop(), nullptr);
    queue.release();
    EXPECT_EQ(queue.items, nullptr);
}

TEST(StringQueue, GrowsOnceForThreeHundredAndStaysSorted)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; i++) {
        char name[32];
        // These names arrive out of order, and the pops are checked against std::sort of the same
        // names.
        snprintf(name, sizeof name, "skiff_%05d", (i * 7919) % 1000);
        names.push_back(name);
    }
    zell_string_queue queue;
    ASSERT_EQ(queue.init(oldest_first), 1);
    for (int i = 0; i < 300; i++) {
        queue.push(names[i].c_str());
        // Capacity starts at 254, grows to 510 when the 254th item arrives, and stays there
        // through 300.
        EXPECT_EQ(queue.capacity, i + 1 >= 254 ? 510 : 254) << i;
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (auto &expected : sorted) {
        const char *popped = queue.pop();
        ASSERT_NE(popped, nullptr);
        EXPECT_EQ(popped, expected);
    }
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_EQ(queue.count, 0);
    queue.release();
}

TEST(StringQueue, InterleavedPushAndPopWithEqualTexts)
{
    zell_string_queue queue;
    ASSERT_EQ(queue.init(oldest_first), 1);
    const char *pushes[] = { "m", "d", "m", "a", "z", "d" };
    for (auto text : pushes)
        queue.push(text);
    EXPECT_STREQ(queue.pop(), "a");
    // A push after a pop must still land in order, so b comes out ahead of the two d entries
    // pushed earlier.
    queue.push("b");
    const char *expected[] = { "b", "d", "d", "m", "m", "z" };
    for (auto text : expected)
        EXPECT_STREQ(queue.pop(), text);
    EXPECT_EQ(queue.pop(), nullptr);
    queue.release();
}

TEST(StringQueue, NullCompareIsRefused)
{
    skiff_log_capture log(1);
    zell_string_queue queue;
    EXPECT_EQ(queue.init(nullptr), 0);
    EXPECT_EQ(queue.push("a"), 0);
    // Pop and release on a queue that was never set up log nothing; only init and push report.
    EXPECT_EQ(queue.pop(), nullptr);
    queue.release();
    EXPECT_EQ(log.text(), "Error in zell_string_queue::init(), NULL compare.\n"
                          "Error in zell_string_queue::push(), queue not set up.\n");
}
