/*
 * Pins down how zell_parse_int and safe_strcpy treat good input and null, empty or oversized
 * input.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_string_utils.h"

TEST(ParseInt, NumberRule)
{
    // Digits must follow an optional sign at once, and trailing text is ignored. Values beyond 32
    // bits clamp to INT32_MAX or INT32_MIN.
    struct {
        const char *text;
        int result;
        int32_t value;
    } rows[] = {
        { "42", 1, 42 },
        { "12abc", 1, 12 },
        { "+7", 1, 7 },
        { "+", 1, 0 },
        { "-5", 1, -5 },
        { "-", 0, 99 },
        { "-x", 0, 99 },
        { " 5", 0, 99 },
        { "", 0, 99 },
        { "x1", 0, 99 },
        { "2147483647", 1, 2147483647 },
        { "-2147483648", 1, INT32_MIN },
        { "4294967297", 1, INT32_MAX },
        { "-99999999999999999999", 1, INT32_MIN },
        { nullptr, 0, 99 },
    };
    for (auto &row : rows) {
        // 99 is a sentinel: failing rows expect it unchanged, so a failed parse leaves the output
        // alone.
        int32_t value = 99;
        EXPECT_EQ(zell_parse_int(row.text, &value), row.result) << (row.text ? row.text : "null");
        EXPECT_EQ(value, row.value) << (row.text ? row.text : "null");
    }
    EXPECT_EQ(zell_parse_int("8", nullptr), 1);
}

TEST(SafeStrcpy, CopiesWhatFitsAndReportsTheRest)
{
    skiff_log_capture log(1);
    char dest[16];
    memset(dest, 'z', sizeof dest);
    // The size counts the terminator, so ten characters need 11. With 10, only nine are copied and
    // byte 10 keeps its fill.
    EXPECT_EQ(safe_strcpy(dest, "0123456789", 11), 1);
    EXPECT_STREQ(dest, "0123456789");
    EXPECT_EQ(log.text(), "");

    memset(dest, 'z', sizeof dest);
    EXPECT_EQ(safe_strcpy(dest, "0123456789", 10), 0);
    EXPECT_STREQ(dest, "012345678");
    EXPECT_EQ(dest[10], 'z');
    EXPECT_EQ(log.text(), "Error in safe_strcpy(), src overflow. String was: ->0123456789<-\n");

    log.reset();
    EXPECT_EQ(safe_strcpy(dest, nullptr, 4), 0);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(safe_strcpy(nullptr, "a", 4), 0);
    // A size of zero cannot hold even the terminator, so the copy is refused.
    EXPECT_EQ(safe_strcpy(dest, "a", 0), 0);
    EXPECT_EQ(log.text(), "Error in safe_strcpy(), NULL src.\n"
                          "Error in safe_strcpy(), NULL dest.\n"
                          "Error in safe_strcpy(), dest too short.\n");
}
