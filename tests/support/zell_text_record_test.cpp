/*
 * Tests the stream readers and writers: fget_line, fget_tag, fget_long and the block readers pull
 * text or numbers from a stream. The row writers and readers store arrays as labelled lines of ten
 * values. Readers return the stored length plus one, or 0 at end of file. On a full buffer they
 * keep capacity minus one characters, log a warning with the kept text, and skip the rest up to
 * the terminator, so the next read starts cleanly.
 */
#include "zell_text_record.h"

#include "skiff_log_capture.h"
#include "skiff_memory_stream.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Reads a row's "<label><number>" word and leaves the number in row_number.
bool read_row_label(FILE *stream, const char *label, char *row_number, size_t capacity)
{
    // The loop also consumes the space after the word, leaving the stream at the first value. The
    // word must start with the label, and the digits after it must fit with their terminator.
    std::string word;
    for (int c = getc(stream); c != ' ' && c != EOF; c = getc(stream))
        word += (char)c;
    if (word.compare(0, strlen(label), label) != 0 || word.size() - strlen(label) >= capacity)
        return false;
    strcpy(row_number, word.c_str() + strlen(label));
    return true;
}

const char *overflow_warning = "Warning in fget_line(), string overflow.  String was:";

} // namespace

TEST(FgetLine, EndsAtEachTerminatorAndReturnsLengthPlusOne)
{
    // The length 26 keeps the embedded NUL. Each of \n, \r and NUL ends a line by itself, so
    // "three\r\n" yields three and then an empty line.
    skiff_memory_stream in(std::string("one\ntwo\rthree\r\nfo\0ur\n\nlast", 26));
    char buffer[32];
    struct { int result; const char *text; } expected[] = {
        {4, "one"}, {4, "two"}, {6, "three"}, {1, ""}, {3, "fo"}, {3, "ur"}, {1, ""}, {5, "last"},
    };
    for (const auto &line : expected) {
        ASSERT_EQ(line.result, fget_line(in.get(), buffer, sizeof buffer));
        EXPECT_STREQ(line.text, buffer);
    }
    strcpy(buffer, "untouched");
    EXPECT_EQ(0, fget_line(in.get(), buffer, sizeof buffer));
    EXPECT_STREQ("untouched", buffer);
}

TEST(FgetLine, FullBufferIsCutAndWarnedWithoutWritingPastCapacity)
{
    // With capacity 4, three characters fit. A line of exactly three still warns because it filled
    // the buffer, while a line of two does not. Capacity 1 keeps only the terminator.
    struct { const char *input; int capacity; const char *stored; bool warned; int next; } cases[] = {
        {"abc\nX", 4, "abc", true, 'X'},
        {"abcd\nX", 4, "abc", true, 'X'},
        {"abcdefgh\rX", 4, "abc", true, 'X'},
        {"ab\nX", 4, "ab", false, 'X'},
        {"abc\nX", 1, "", true, 'X'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        skiff_log_capture log(1);
        skiff_memory_stream in(c.input);
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ((int)strlen(c.stored) + 1, fget_line(in.get(), buffer, c.capacity));
        EXPECT_STREQ(c.stored, buffer);
        // The byte at index capacity keeps its '#' fill, which proves nothing is written past the
        // stated size.
        EXPECT_EQ('#', buffer[c.capacity]);
        EXPECT_EQ(c.warned, log.contains(std::string(overflow_warning) + "\n" + c.stored + "\n"));
        EXPECT_EQ(c.warned, log.contains(overflow_warning));
        EXPECT_EQ(c.next, in.next());
    }
}

TEST(FgetLine, NullArgumentsAreRefused)
{
    skiff_log_capture log(1);
    skiff_memory_stream in("abc\n");
    char buffer[4];
    EXPECT_EQ(0, fget_line(nullptr, buffer, sizeof buffer));
    EXPECT_EQ(0, fget_line(in.get(), nullptr, 4));
    EXPECT_EQ(0, fget_line(in.get(), buffer, 0));
    EXPECT_TRUE(log.contains("Error in fget_line()"));
    // The refused calls read nothing, so the first line is still waiting.
    EXPECT_EQ(4, fget_line(in.get(), buffer, sizeof buffer));
}

TEST(FgetTag, SkipsToTheHashAndStopsAtABlank)
{
    // Text before '#' is skipped, and a tag ends at a space, a tab, a newline or end of file.
    // After the last tag the buffer comes back empty.
    skiff_memory_stream in("junk #E 1\n#end\n#tag\tx#last");
    char buffer[16];
    const char *tags[] = {"E", "end", "tag", "last"};
    for (const char *tag : tags) {
        ASSERT_EQ((int)strlen(tag) + 1, fget_tag(in.get(), buffer, sizeof buffer));
        EXPECT_STREQ(tag, buffer);
    }
    EXPECT_EQ(0, fget_tag(in.get(), buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);

    skiff_log_capture log(1);
    skiff_memory_stream long_tag("#abcdefgh next");
    EXPECT_EQ(4, fget_tag(long_tag.get(), buffer, 4));
    EXPECT_STREQ("abc", buffer);
    EXPECT_TRUE(log.contains("Warning in fget_tag(), string overflow.  String was:\nabc\n"));
    // The rest of the overlong tag and the blank after it are consumed, leaving the next word.
    EXPECT_EQ('n', long_tag.next());
}

TEST(FgetLong, RunsToTheSemicolonAcrossLinesAndDropsTheLineEnd)
{
    // The line end after the semicolon is consumed, and a NUL ends the text the same way. Without
    // either, the text runs to end of file.
    struct { std::string input; int result; const char *text; int next; } cases[] = {
        {"abc;\nX", 4, "abc", 'X'},
        {"two\nlines;\nX", 10, "two\nlines", 'X'},
        {std::string("nul\0\nX", 6), 4, "nul", 'X'},
        {"a;b;\n", 2, "a", ';'},
        {"no end", 7, "no end", EOF},
        {"", 0, "", EOF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        skiff_memory_stream in(c.input);
        char buffer[32] = "";
        EXPECT_EQ(c.result, fget_long(in.get(), buffer, sizeof buffer));
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ(c.next, in.next());
    }
    skiff_log_capture log(1);
    skiff_memory_stream in("abcdef;\nX");
    char buffer[4];
    EXPECT_EQ(4, fget_long(in.get(), buffer, sizeof buffer));
    EXPECT_STREQ("abc", buffer);
    EXPECT_TRUE(log.contains("Warning in fget_long(), string overflow.  String was:\nabc\n"));
    EXPECT_EQ('X', in.next());
}

TEST(FgetBlock, ReadsUpToTwelveNumbersFromALine)
{
    // Up to twelve values are kept, extra numbers on the line are skipped, unfilled places are set
    // to 0 and out-of-range values clamp. In the third row a trailing blank lets reading carry on
    // to the next line. A non-number stops reading and is left in the stream.
    struct { const char *input; int count; std::vector<int32_t> values; int next; } cases[] = {
        {"1 -2 3\nX", 3, {1, -2, 3}, 'X'},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\nX", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 'X'},
        {"1 2 \n3\nX", 3, {1, 2, 3}, 'X'},
        {"\nX", 0, {}, 'X'},
        {"7 x\n", 1, {7}, 'x'},
        {"99999999999 -99999999999\n", 2, {INT32_MAX, INT32_MIN}, EOF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        skiff_memory_stream in(c.input);
        int32_t values[ZELL_BLOCK_VALUES];
        for (int32_t &v : values)
            v = -1;
        ASSERT_EQ(c.count, fget_block(in.get(), values));
        for (int i = 0; i < ZELL_BLOCK_VALUES; i++)
            EXPECT_EQ(i < (int)c.values.size() ? c.values[i] : 0, values[i]) << "place " << i;
        EXPECT_EQ(c.next, in.next());
    }
}

TEST(FgetBlock, EndOfFileIsReportedAndDoublesReadAlike)
{
    skiff_log_capture log(1);
    skiff_memory_stream in("4 5");
    int32_t values[ZELL_BLOCK_VALUES];
    // A stream that ends without a line end still returns the values read, but logs an end-of-file
    // error.
    EXPECT_EQ(2, fget_block(in.get(), values));
    EXPECT_TRUE(log.contains("Error in fget_block(), EOF encountered.\n"));

    skiff_memory_stream doubles("1.5 -2.25e1 3\n");
    double real[ZELL_BLOCK_VALUES];
    EXPECT_EQ(3, fget_dblock(doubles.get(), real));
    EXPECT_DOUBLE_EQ(1.5, real[0]);
    EXPECT_DOUBLE_EQ(-22.5, real[1]);
    EXPECT_DOUBLE_EQ(3.0, real[2]);
    EXPECT_DOUBLE_EQ(0.0, real[3]);
    EXPECT_EQ(0, fget_dblock(doubles.get(), real));
    EXPECT_TRUE(log.contains("Error in fget_dblock(), EOF encountered.\n"));
}

TEST(RowFiles, IntAndByteRowsRoundTrip)
{
    // 23 values fill two rows of ten and one of three, labelled row0 to row2 and followed by a
    // blank line. A count of zero writes nothing.
    std::vector<int32_t> ints(23);
    std::vector<int8_t> bytes(23);
    for (int i = 0; i < 23; i++) {
        ints[i] = i * 1000 - 7000;
        // i*11-128 runs from -128 to 114, so it fits int8_t.
        bytes[i] = (int8_t)(i * 11 - 128);
    }
    skiff_memory_stream out;
    fput_int_rows(out.get(), "row", ints.data(), 23);
    fput_byte_rows(out.get(), "b", bytes.data(), 23);
    fput_int_rows(out.get(), "none", ints.data(), 0);
    std::string written = out.text();
    EXPECT_EQ(0u, written.find("row0 -7000 -6000 -5000 -4000 -3000 -2000 -1000 0 1000 2000\nrow1 "));
    EXPECT_NE(std::string::npos, written.find("\nrow2 13000 14000 15000\n\nb0 -128 -117 "));
    EXPECT_EQ("\n\n", written.substr(written.size() - 2));
    EXPECT_EQ(std::string::npos, written.find("none"));

    rewind(out.get());
    std::vector<int32_t> ints_back(23, 0);
    std::vector<int8_t> bytes_back(23, 0);
    char label[16];
    for (int row = 0; row < 3; row++) {
        ASSERT_TRUE(read_row_label(out.get(), "row", label, sizeof label));
        EXPECT_EQ(1, fget_int_row(out.get(), label, ints_back.data(), 23));
    }
    EXPECT_EQ(ints, ints_back);
    // The blank line that closes the int rows is still there after the third row is read.
    EXPECT_EQ('\n', out.next());
    for (int row = 0; row < 3; row++) {
        ASSERT_TRUE(read_row_label(out.get(), "b", label, sizeof label));
        EXPECT_EQ(1, fget_byte_row(out.get(), label, bytes_back.data(), 23));
    }
    EXPECT_EQ(bytes, bytes_back);
}

TEST(RowFiles, RowNumbersOutsideTheArrayAreRefused)
{
    // The row number is scaled by ten, so "3" gives index 30, past a 30-value array, and 214748365
    // times ten overflows 32 bits. Refused rows write nothing.
    const char *rows[] = {"3", "-1", "214748365", "99999999999999999999"};
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        skiff_memory_stream in("1 2 3\n");
        int32_t values[30] = {0};
        EXPECT_EQ(0, fget_int_row(in.get(), row, values, 30));
        for (int32_t v : values)
            EXPECT_EQ(0, v);
    }
    skiff_memory_stream in("1 2 3 4 5 6 7 8 9 10\n");
    int32_t values[25] = {0};
    // Row 2 starts at index 20, so only five of the ten values fit before index 24, and the call
    // still succeeds.
    EXPECT_EQ(1, fget_int_row(in.get(), "2", values, 25));
    EXPECT_EQ(1, values[20]);
    EXPECT_EQ(5, values[24]);
}

TEST(TextEqual, LinesAndTextsCompareByteForByte)
{
    skiff_memory_stream in("same\nSame\nskipped\n\n");
    // Comparison is exact and case-sensitive. Each call consumes one line whether or not it
    // matches, and end of file does not match an empty text.
    EXPECT_EQ(1, fget_line_equals(in.get(), "same"));
    EXPECT_EQ(0, fget_line_equals(in.get(), "same"));
    EXPECT_EQ(0, fget_line_equals(in.get(), nullptr)) << "reads a line all the same";
    EXPECT_EQ(1, fget_line_equals(in.get(), ""));
    EXPECT_EQ(0, fget_line_equals(in.get(), ""));
    EXPECT_EQ(1, zell_text_equal("a b", "a b"));
    EXPECT_EQ(0, zell_text_equal("a", "ab"));
    EXPECT_EQ(0, zell_text_equal(nullptr, "a"));
    EXPECT_EQ(0, zell_text_equal("a", nullptr));
}
