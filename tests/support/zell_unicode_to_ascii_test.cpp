/*
 * Checks the table that maps a code point to a short ASCII look-alike. One test scans every code
 * point and demands an entry exactly where the published ranges say, each one to five printable
 * characters. The other pins down individual entries, including code points that must have none.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "zell_unicode_to_ascii.h"

namespace {

// An inclusive span of code points; first equal to last marks a single one.
struct code_point_range {
    int32_t first;
    int32_t last;
};

// The ranges of code points that have a look-alike, as published with the
// table; the table itself was transcribed separately.
const code_point_range ranges_with_entries[] = {
    {0x0080, 0x01A9},
    {0x01AB, 0x01C1},
    {0x01C3, 0x023F},
    {0x02B0, 0x02B4},
    {0x02B6, 0x02E4},
    {0x02ED, 0x02EE},
    {0x02F0, 0x02F8},
    {0x0300, 0x0317},
    {0x031B, 0x031C},
    {0x031F, 0x0320},
    {0x0323, 0x0329},
    {0x0330, 0x0339},
    {0x033D, 0x033D},
    {0x033F, 0x0343},
    {0x0347, 0x0348},
    {0x034A, 0x034C},
    {0x034E, 0x0351},
    {0x0353, 0x035A},
    {0x035E, 0x035F},
    {0x0374, 0x0375},
    {0x037E, 0x037E},
    {0x0384, 0x0384},
    {0x04D0, 0x04D7},
    {0x04E6, 0x04E7},
    {0x2010, 0x2022},
    {0x2024, 0x2027},
    {0x2030, 0x2030},
    {0x2032, 0x2037},
    {0x2039, 0x203A},
    {0x203C, 0x203E},
    {0x2041, 0x2041},
    {0x2044, 0x2044},
    {0x2047, 0x2049},
    {0x204E, 0x204F},
    {0x2052, 0x2053},
    {0x2055, 0x2056},
    {0x205A, 0x205A},
    {0x20A4, 0x20A4},
    {0x20AC, 0x20AC},
    {0x2122, 0x2122},
};

// Linear scan over the 40 ranges; it runs once per code point during the full scan, more than a
// million times.
bool in_listed_range(int32_t c)
{
    for (const auto &r : ranges_with_entries) {
        if (c >= r.first && c <= r.last)
            return true;
    }
    return false;
}

// Accepts one to five characters, each in 32..126; where char is signed, high bytes compare below
// 32 and are rejected as well.
bool is_short_printable(const char *text)
{
    size_t length = strlen(text);
    if (length < 1 || length > 5)
        return false;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < 32 || text[i] > 126)
            return false;
    }
    return true;
}

} // namespace

TEST(UnicodeToAscii, EntriesLieExactlyInTheListedRanges)
{
    // Checking the range count catches an added or lost range line, which would change the
    // expected total below.
    ASSERT_EQ(sizeof ranges_with_entries / sizeof ranges_with_entries[0], 40u);
    int entries = 0;
    // Every value up to 0x10FFFF, the last Unicode code point, must agree with in_listed_range: a
    // result exactly where a range holds it, null everywhere else.
    for (int32_t c = 0; c <= 0x10FFFF; c++) {
        const char *text = zell_unicode_to_ascii(c);
        ASSERT_EQ(text != nullptr, in_listed_range(c)) << std::hex << c;
        if (text == nullptr)
            continue;
        entries++;
        EXPECT_TRUE(is_short_printable(text)) << std::hex << c << " '" << text << "'";
    }
    // 643 is the sum of the 40 range sizes; the first range alone holds 0x1A9 - 0x80 + 1 = 298. So
    // every listed code point has an entry and none lies outside.
    EXPECT_EQ(entries, 643);
    // Values outside the code point range, negative or huge, must give null.
    EXPECT_EQ(zell_unicode_to_ascii(-1), nullptr);
    EXPECT_EQ(zell_unicode_to_ascii(INT32_MIN), nullptr);
    EXPECT_EQ(zell_unicode_to_ascii(INT32_MAX), nullptr);
}

TEST(UnicodeToAscii, TellingRows)
{
    // Rows with a null text expect no entry; they include ASCII itself (0x41, 0x7F) and code
    // points in the gaps between ranges, such as 0x1AA and 0x2123.
    static const struct {
        int32_t code_point;
        const char *text;
    } rows[] = {
        // C1 controls read as Windows-1252; its empty positions give a space.
        {0x80, "EU"}, {0x82, ","}, {0x83, "f"}, {0x84, ",,"}, {0x85, "..."}, {0x86, "."}, {0x87, "."},
        {0x88, "^"}, {0x89, "%."}, {0x8B, "<"}, {0x8C, "OE"}, {0x91, "'"}, {0x92, "'"}, {0x93, "\""},
        {0x94, "\""}, {0x95, "*"}, {0x96, "-"}, {0x97, "-"}, {0x98, "~"}, {0x99, "TM"}, {0x9B, ">"},
        {0x9C, "oe"}, {0x9F, "Y"}, {0x81, " "}, {0x8D, " "}, {0x8F, " "}, {0x90, " "}, {0x9D, " "},
        // Accented letters keep their base letter and case.
        {0xC0, "A"}, {0xC1, "A"}, {0xC2, "A"}, {0xC3, "A"}, {0xC5, "A"}, {0xE9, "e"}, {0x107, "c"},
        {0x218, "S"},
        // Umlauts, sharp s and ligatures.
        {0xC4, "Ae"}, {0xD6, "Oe"}, {0xDC, "Ue"}, {0xE4, "ae"}, {0xF6, "oe"}, {0xFC, "ue"}, {0xDF, "ss"},
        {0xC6, "AE"}, {0xE6, "ae"}, {0x152, "OE"}, {0x153, "oe"}, {0x1FC, "AE"}, {0x4D4, "AE"},
        // Look-alikes of letters without an ASCII base.
        {0xD0, "D"}, {0xDE, "P"}, {0xFE, "p"}, {0x138, "K"}, {0x17F, "f"}, {0x1B7, "3"}, {0x21C, "3"},
        {0x222, "8"}, {0x19B, "la"}, {0x195, "hj"}, {0x1FE, "O/"},
        // Symbols.
        {0xA0, " "}, {0xA1, "i"}, {0xA2, "c"}, {0xA3, "L"}, {0xA5, "YEN"}, {0xA6, "|"}, {0xA9, "(C)"},
        {0xAB, "<<"}, {0xAC, "!"}, {0xAD, " "}, {0xAE, "(R)"}, {0xB0, "."}, {0xB1, "+-"}, {0xB2, "^2"},
        {0xB5, "u"}, {0xBB, ">>"}, {0xBC, "1/4"}, {0xBD, "1/2"}, {0xBE, "3/4"}, {0xBF, "?"}, {0xD7, "x"},
        {0xF7, "/"}, {0x20A4, "L"}, {0x20AC, "EU"}, {0x2122, "TM"},
        // Spacing and combining accent marks.
        {0x2CB, "'"}, {0x2CA, "'"}, {0x2C6, "^"}, {0x2C7, "^"}, {0x2D8, "^"}, {0x2DC, "~"}, {0x2C9, "-"},
        {0x300, "'"}, {0x301, "'"}, {0x302, "^"}, {0x30C, "^"}, {0x306, "^"}, {0x303, "~"}, {0x304, "-"},
        {0x308, ".."}, {0x327, ","}, {0x328, ","}, {0x326, ","}, {0x332, "_"}, {0x35A, "(inf)"},
        // Greek and Cyrillic.
        {0x374, "'"}, {0x375, ","}, {0x37E, ";"}, {0x384, "'"}, {0x4D0, "A"}, {0x4D1, "a"}, {0x4D2, "A"},
        {0x4D3, "a"}, {0x4D5, "ae"}, {0x4D6, "E"}, {0x4D7, "e"}, {0x4E6, "O"}, {0x4E7, "o"},
        // General punctuation.
        {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},
        {0x2016, "||"}, {0x2017, "="}, {0x2018, "'"}, {0x2019, "'"}, {0x201B, "'"}, {0x2032, "'"},
        {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""}, {0x201A, ","},
        {0x2020, "."}, {0x2021, "."}, {0x2022, "*"}, {0x2025, ".."}, {0x2026, "..."}, {0x2030, "%."},
        {0x2039, "<"}, {0x203A, ">"}, {0x203C, "!!"}, {0x203D, "?"}, {0x2044, "/"}, {0x2047, "??"},
        {0x2048, "?!"}, {0x2049, "!?"},
        // No entry.
        {0x41, nullptr}, {0x7F, nullptr}, {0x1AA, nullptr}, {0x1C2, nullptr}, {0x2023, nullptr},
        {0x2123, nullptr}, {0x3042, nullptr},
    };
    for (const auto &row : rows) {
        const char *text = zell_unicode_to_ascii(row.code_point);
        // The null expectation is handled first, so EXPECT_STREQ below only ever compares two real
        // strings.
        if (row.text == nullptr) {
            EXPECT_EQ(text, nullptr) << std::hex << row.code_point;
            continue;
        }
        // ASSERT stops the test before EXPECT_STREQ could be handed a null result.
        ASSERT_NE(text, nullptr) << std::hex << row.code_point;
        EXPECT_STREQ(text, row.text) << std::hex << row.code_point;
    }
}
