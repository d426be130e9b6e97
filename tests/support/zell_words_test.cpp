/*
 * Checks the word helpers that walk, compare and edit keyword lists held in C strings. The walkers
 * return pointers into the caller's text, the comparers look only at the first word of each
 * argument and ignore case, and add_remove_keyword_line edits a heap list in place. Null arguments
 * are refused with logged messages.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_words.h"

namespace {

// The rest of the text from a walker's answer, or "(null)".
std::string rest(const char *position)
{
    // Turning null into "(null)" lets one table column hold both a pointer result and the
    // no-result case.
    return position ? position : "(null)";
}

}  // namespace

TEST(Words, Walkers)
{
    // next_arg skips the current word and any spaces, tabs or newlines, and gives null when
    // nothing follows. next_arg_eol separates on spaces only, so "a \tb" gives "\tb", and a
    // newline ends its search with null. last_arg gives the final word, or the text itself when it
    // holds one word or none.
    struct {
        const char *text;
        const char *next, *next_eol, *last;
    } rows[] = {
        { "  -b  x", "x", "x", "x" },
        { "-b", "(null)", "(null)", "-b" },
        { "", "(null)", "(null)", "" },
        { "a\tb c", "b c", "c", "c" },
        { "a \tb", "b", "\tb", "b" },
        { "a\nb", "b", "(null)", "b" },
        { "a \nb", "b", "(null)", "b" },
        { "\na b", "b", "(null)", "b" },
        { "a b \n", "b \n", "b \n", "b \n" },
        { "one two  ", "two  ", "two  ", "two  " },
        { "x\r y", "y", "y", "y" },
    };
    for (auto &row : rows) {
        EXPECT_EQ(rest(next_arg(row.text)), row.next) << "next_arg '" << row.text << "'";
        EXPECT_EQ(rest(next_arg_eol(row.text)), row.next_eol) << "next_arg_eol '" << row.text << "'";
        EXPECT_EQ(rest(last_arg(row.text)), row.last) << "last_arg '" << row.text << "'";
    }
}

TEST(Words, WalkersReportNullAsVerbose)
{
    // At level 3 each walker reports its null argument; at level 1 the same call stays silent, so
    // these reports are verbose-only.
    skiff_log_capture log(3);
    EXPECT_EQ(next_arg((const char *)nullptr), nullptr);
    EXPECT_EQ(next_arg_eol((const char *)nullptr), nullptr);
    EXPECT_EQ(last_arg((const char *)nullptr), nullptr);
    EXPECT_EQ(log.text(), "Error in next_arg(), NULL pointer passed in.\n"
                          "Error in next_arg_eol(), NULL pointer passed in.\n"
                          "Error in last_arg(), NULL pointer passed in.\n");
    skiff_log_capture quiet(1);
    next_arg((const char *)nullptr);
    EXPECT_EQ(quiet.text(), "");
}

TEST(Words, WordEqual)
{
    std::string long399(399, 'w');
    std::string long400(400, 'w');
    // Only the first word of each side counts, compared without case; it ends at space, tab or
    // newline, so "\r" stays part of it. '[' and '{' differ only by 0x20 yet count as different,
    // as do the bytes 0xC4 and 0xE4. Words of 399 characters still compare equal; at 400 the
    // result is 0.
    struct {
        const char *a, *b;
        int equal;
    } rows[] = {
        { "End", "end", 1 },
        { "end", "end\r", 0 },
        { "-H", "-h x", 1 },
        { "-h", "-hx", 0 },
        { "a\tb", "a\nc", 1 },
        { "", " x", 1 },
        { "[", "{", 0 },
        { "\xC4", "\xE4", 0 },
        { long399.c_str(), long399.c_str(), 1 },
        { long400.c_str(), long400.c_str(), 0 },
        { nullptr, "a", 0 },
        { "a", nullptr, 0 },
    };
    for (auto &row : rows)
        EXPECT_EQ(zell_word_equal(row.a, row.b), row.equal)
            << (row.a ? row.a : "null") << " / " << (row.b ? row.b : "null");
}

TEST(Words, ListMatching)
{
    // zell_word_in_list and zell_list_has_word take their arguments in opposite order and must
    // agree. A comma does not separate words, so "gzip," in the list never matches "gzip".
    struct {
        const char *text, *list;
        int found;
    } rows[] = {
        { "--HELP", "-h --help", 1 },
        { "-b extra", "-b --beta", 1 },
        { "-x", "-b --beta", 0 },
        { "chunked", "gzip, chunked", 1 },
        { "gzip", "gzip, chunked", 0 },
        { "a", nullptr, 0 },
        { nullptr, "a", 0 },
    };
    for (auto &row : rows) {
        EXPECT_EQ(zell_word_in_list(row.text, row.list), row.found) << row.text;
        EXPECT_EQ(zell_list_has_word(row.list, row.text), row.found) << row.text;
    }
    // zell_list_words_all_in gives 1 when every word of the second list appears in the first; a
    // blank or empty second list gives 0 unless the first is empty too.
    EXPECT_EQ(zell_list_words_all_in("a b c", "c a"), 1);
    EXPECT_EQ(zell_list_words_all_in("a b c", "c d"), 0);
    EXPECT_EQ(zell_list_words_all_in("a b c", " "), 0);
    EXPECT_EQ(zell_list_words_all_in("a b c", ""), 0);
    EXPECT_EQ(zell_list_words_all_in("", ""), 1);
    EXPECT_EQ(zell_list_words_all_in("a b c", nullptr), 0);
    EXPECT_EQ(zell_list_words_all_in(nullptr, "a"), 0);
}

TEST(Words, PrefixLength)
{
    std::string long399(399, 'p');
    std::string long400(400, 'p');
    // The result is the length of the first word when it is a case-insensitive prefix of the text,
    // else 0: "chunk x" against "chunked" gives 5. A leading space leaves the word empty and gives
    // 0, and 399 characters is the longest word still measured.
    struct {
        const char *word, *text;
        int length;
    } rows[] = {
        { "chunked", "Chunked, gzip", 7 },
        { "chunk x", "chunked", 5 },
        { "HTTP/", "http/1.1 200 OK", 5 },
        { "chunked", "chunk", 0 },
        { "x", "y", 0 },
        { "", "", 0 },
        { " a", " a", 0 },
        { long399.c_str(), long400.c_str(), 399 },
        { long400.c_str(), long400.c_str(), 0 },
        { nullptr, "a", 0 },
        { "a", nullptr, 0 },
    };
    for (auto &row : rows)
        EXPECT_EQ(zell_word_prefix_length(row.word, row.text), row.length)
            << (row.word ? row.word : "null");
}

TEST(Words, KeywordLineEdits)
{
    // A word already in the list is removed at every occurrence, case ignored; an absent one is
    // put in front; only the first word of the argument is used. "null" in any case deletes the
    // whole list, and a list left empty becomes null.
    struct {
        const char *word;
        const char *before;
        const char *result;
        const char *after;
    } rows[] = {
        { "foo", "bar foo baz", "Keyword removed.", "bar baz" },
        { "FOO", "foo bar foo", "Keyword removed.", "bar" },
        { "foo", "foo", "Keyword removed.", nullptr },
        { "qux", "bar", "Keyword added.", "qux bar" },
        { "qux extra", nullptr, "Keyword added.", "qux" },
        { "null", nullptr, "List is already empty.", nullptr },
        { "NULL", "a b", "List deleted.", nullptr },
    };
    for (auto &row : rows) {
        // The function may replace the list or set it to null, so each row starts from a strdup
        // copy on the heap and frees whatever is left.
        char *list = row.before ? strdup(row.before) : nullptr;
        EXPECT_STREQ(add_remove_keyword_line(row.word, &list), row.result) << row.word;
        if (row.after) {
            EXPECT_STREQ(list, row.after) << row.word;
        } else {
            EXPECT_EQ(list, nullptr) << row.word;
        }
        free(list);
    }
}

TEST(Words, KeywordLineBadCalls)
{
    skiff_log_capture log(1);
    char *list = strdup("keep");
    EXPECT_EQ(add_remove_keyword_line(nullptr, &list), nullptr);
    EXPECT_EQ(add_remove_keyword_line("a", nullptr), nullptr);
    // A blank keyword is refused as empty, and the list stays as it was after all three refused
    // calls.
    EXPECT_EQ(add_remove_keyword_line(" ", &list), nullptr);
    EXPECT_STREQ(list, "keep");
    free(list);
    EXPECT_EQ(log.text(), "Error in add_remove_keyword_line(), null dest?\n"
                          "Error in add_remove_keyword_line(), null dest?\n"
                          "Error in add_remove_keyword_line(), empty keyword.\n");
}
