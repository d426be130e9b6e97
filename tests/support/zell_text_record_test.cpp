#include "zell_text_record.h"

#include "skiff_log_capture.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// A temporary stream holding the given bytes (NUL bytes included), rewound.
class memory_stream {
public:
    explicit memory_stream(const std::string &bytes) : stream(tmpfile())
    {
        fwrite(bytes.data(), 1, bytes.size(), stream);
        rewind(stream);
    }
    ~memory_stream() { fclose(stream); }
    memory_stream(const memory_stream &) = delete;
    memory_stream &operator=(const memory_stream &) = delete;
    FILE *get() { return stream; }
    int next() { return getc(stream); }

private:
    FILE *stream;
};

const char *overflow_warning = "Warning in fget_line(), string overflow.  String was:";

} // namespace

TEST(FgetLine, EndsAtEachTerminatorAndReturnsLengthPlusOne)
{
    memory_stream in(std::string("one\ntwo\rthree\r\nfo\0ur\n\nlast", 26));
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
        memory_stream in(c.input);
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ((int)strlen(c.stored) + 1, fget_line(in.get(), buffer, c.capacity));
        EXPECT_STREQ(c.stored, buffer);
        EXPECT_EQ('#', buffer[c.capacity]);
        EXPECT_EQ(c.warned, log.contains(std::string(overflow_warning) + "\n" + c.stored + "\n"));
        EXPECT_EQ(c.warned, log.contains(overflow_warning));
        EXPECT_EQ(c.next, in.next());
    }
}

TEST(FgetLine, NullArgumentsAreRefused)
{
    skiff_log_capture log(1);
    memory_stream in("abc\n");
    char buffer[4];
    EXPECT_EQ(0, fget_line(nullptr, buffer, sizeof buffer));
    EXPECT_EQ(0, fget_line(in.get(), nullptr, 4));
    EXPECT_EQ(0, fget_line(in.get(), buffer, 0));
    EXPECT_TRUE(log.contains("Error in fget_line()"));
    EXPECT_EQ(4, fget_line(in.get(), buffer, sizeof buffer));
}
