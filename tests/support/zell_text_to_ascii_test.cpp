/*
 * Checks the UTF-8 decoder and the two converters that turn wide text into plain ASCII, one
 * appending to a zell_fixed_string and one returning a new wxString. Each example row goes through
 * both converters, so their outputs must agree. Malformed UTF-8 is fed to the byte-level converter
 * to show how the decoder's partial values then pass through the look-alike table. A log capture
 * confirms that null arguments to the decoder are refused with a message.
 */
#include <gtest/gtest.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_text_to_ascii.h"
#include "zell_utf8.h"

TEST(Utf8NextCodePoint, DecodesWellFormedAndMalformedInput)
{
    // Each row gives the bytes, the value the decoder must produce and how many bytes it must step
    // over. For the cut-short rows the value is the lead's payload bits with each continuation's
    // six bits shifted in: F0 9F 98 gives ((0 << 6 | 0x1F) << 6) | 0x18 = 0x7D8, and E2 82 gives
    // (2 << 6) | 2 = 0x82.
    static const struct {
        const char *bytes;
        uint32_t code_point;
        int advance;
    } rows[] = {
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        // A stray continuation byte gives its low six bits.
        {"\x80", 0x00, 1},
        {"\xBF", 0x3F, 1},
        // A sequence cut short keeps the value built so far; the byte that
        // broke it is left for the next call.
        {"\xC3" "A", 0x03, 1},
        {"\xE2\x82" "A", 0x82, 2},
        {"\xF0\x9F\x98", 0x7D8, 3},
        // Leads that UTF-8 never uses give '.'.
        {"\xF8\x80", '.', 1},
        {"\xFF", '.', 1},
        // Overlong forms are not checked.
        {"\xC0\x80", 0x00, 2},
    };
    for (const auto &row : rows) {
        // Seeded with a value no row expects, so a decoder that skipped writing its result would
        // fail the comparison.
        uint32_t c = 0xDEADu;
        const char *next = zell_utf8_next_code_point(row.bytes, &c);
        ASSERT_NE(next, nullptr) << row.bytes;
        EXPECT_EQ(next - row.bytes, row.advance) << row.bytes;
        EXPECT_EQ(c, row.code_point) << row.bytes;
    }
}

TEST(Utf8NextCodePoint, EndOfTextAndNullArguments)
{
    skiff_log_capture log(1);
    uint32_t c = 0xDEADu;
    // At the terminating NUL the decoder returns null and leaves the output untouched, which is
    // how a caller walking the text sees its end.
    EXPECT_EQ(zell_utf8_next_code_point("", &c), nullptr);
    EXPECT_EQ(c, 0xDEADu);
    EXPECT_EQ(zell_utf8_next_code_point(nullptr, &c), nullptr);
    EXPECT_EQ(zell_utf8_next_code_point("A", nullptr), nullptr);
    EXPECT_TRUE(log.contains("Error in zell_utf8_next_code_point(), NULL pointer passed in."));
}

TEST(TextToAscii, ExamplesInBothForms)
{
    // Tab, newline and carriage return pass through, other controls below 32 and 0x7F become '.',
    // table characters become their look-alike text (ö becomes "oe", ß becomes "ss"), and anything
    // without an entry, such as U+3042 or an emoji, becomes a single '.'.
    static const struct {
        const wchar_t *source;
        const char *ascii;
    } rows[] = {
        {L"na\u00efve caf\u00e9", "naive cafe"},
        {L"Gr\u00f6\u00dfe", "Groesse"},
        {L"\u00c6r\u00f8", "AEro"},
        {L"\u20ac5", "EU5"},
        {L"a\tb", "a\tb"},
        {L"a\fb", "a.b"},
        {L"a\x7f" L"b", "a.b"},
        {L"\u3042", "."},
        {L"\U0001F600!", ".!"},
        {L"one\ntwo\rthree", "one\ntwo\rthree"},
        {L"\x01\x08\x0b\x0e\x1f", "....."},
        {L"\u00a9 \u201cq\u201d \u2014 \u035a", "(C) \"q\" - (inf)"},
        {L"", ""},
    };
    for (const auto &row : rows) {
        wxString source(row.source);
        zell_fixed_string dest;
        zell_wide_text_to_ascii(source, dest);
        EXPECT_STREQ(dest.text, row.ascii);
        // The recorded length must match the text, so the converter keeps length in step with
        // every appended piece, including multi-character ones as in "Groesse".
        EXPECT_EQ(dest.length, static_cast<int32_t>(strlen(row.ascii)));
        EXPECT_EQ(zell_wide_text_to_ascii_wide(source), wxString(row.ascii));
    }
}

TEST(TextToAscii, AppendsWithoutEmptyingTheDestination)
{
    // zell_wide_text_to_ascii appends after whatever the fixed string already holds, so a fresh
    // result needs an empty destination.
    zell_fixed_string dest("arg: ");
    zell_wide_text_to_ascii(wxString(L"\u00e9t\u00e9"), dest);
    EXPECT_STREQ(dest.text, "arg: ete");
}

TEST(TextToAscii, MalformedUtf8)
{
    // The decoder's partial values flow into the table: C3 then 'A' yields 0x03, a control, so
    // '.'; E2 82 yields 0x82, whose entry is ","; a lone 0x80 yields 0, which the converter takes
    // as the end of text.
    static const struct {
        const char *utf8;
        const char *ascii;
    } rows[] = {
        // A lone continuation byte decodes to 0 and ends the conversion.
        {"ab\x80" "cd", "ab"},
        {"\xC3" "A", ".A"},
        {"\xF8z", ".z"},
        {"\xE2\x82" "5", ",5"},
    };
    for (const auto &row : rows) {
        zell_fixed_string dest;
        zell_utf8_text_to_ascii(row.utf8, dest);
        EXPECT_STREQ(dest.text, row.ascii) << row.utf8;
    }
}

TEST(TextToAscii, FixedStringLimit)
{
    // Each row fills the destination with held 'x' characters, appends source, and checks the
    // final length and the tail of the text; the tail starts with the last 'x', so tail.size() - 1
    // characters were appended. Plain characters stop once 5999 are held, while table text is cut
    // to fit and leaves length at 6000: 5998 plus "Ae" keeps only "A", giving 5999 characters of
    // text and a length of 6000.
    static const struct {
        int held;
        const wchar_t *source;
        std::string tail;
        int32_t length;
    } rows[] = {
        // One more single character fits, the next is dropped.
        {5998, L"ab", "xa", 5999},
        // Of a table text only what the buffer takes is kept, and it is full.
        {5998, L"\u00c4", "xA", 6000},
        {5997, L"\u00c4", "xAe", 5999},
        {5999, L"\u00e9", "x", 6000},
        {5999, L"b", "x", 5999},
    };
    for (const auto &row : rows) {
        zell_fixed_string dest;
        dest.set(std::string(row.held, 'x').c_str());
        ASSERT_EQ(dest.length, row.held);
        zell_wide_text_to_ascii(wxString(row.source), dest);
        std::string text(dest.text);
        EXPECT_EQ(dest.length, row.length) << row.held;
        EXPECT_EQ(text.size(), row.held + row.tail.size() - 1) << row.held;
        EXPECT_EQ(text.substr(text.size() - row.tail.size()), row.tail) << row.held;
    }
}

TEST(TextToAscii, WideFormHasNoLengthLimit)
{
    wxString source;
    // Each of the 7000 copies of U+E4 becomes "ae", giving 14000 characters, well past what the
    // fixed form keeps.
    for (int i = 0; i < 7000; i++)
        source += wxUniChar(0xE4);
    wxString ascii = zell_wide_text_to_ascii_wide(source);
    ASSERT_EQ(ascii.length(), 14000u);
    EXPECT_EQ(ascii.substr(13996), wxString("aeae"));
}

TEST(TextToAscii, UnconvertibleSourceCountsAsEmpty)
{
    wxString source("ok");
    source += wxUniChar(0x110000);
    // The toolkit asserts on a character beyond Unicode before it gives up.
    wxAssertHandler_t saved = wxSetAssertHandler(nullptr);
    zell_fixed_string dest("x");
    zell_wide_text_to_ascii(source, dest);
    wxString wide = zell_wide_text_to_ascii_wide(source);
    // Restoring the saved handler before the checks lets the toolkit's assertions report again in
    // later tests.
    wxSetAssertHandler(saved);
    // A source that cannot be converted counts as empty: the fixed string keeps its earlier "x"
    // and the wide form is empty rather than holding the "ok" prefix.
    EXPECT_STREQ(dest.text, "x");
    EXPECT_EQ(wide, wxString());
}

TEST(TextToAscii, StopsAtEmbeddedNul)
{
    // The explicit length keeps the NUL inside the wxString; both converters stop at it and drop
    // "cd".
    wxString source(L"ab\0cd", 5);
    ASSERT_EQ(source.length(), 5u);
    zell_fixed_string dest;
    zell_wide_text_to_ascii(source, dest);
    EXPECT_STREQ(dest.text, "ab");
    EXPECT_EQ(zell_wide_text_to_ascii_wide(source), wxString("ab"));
}
