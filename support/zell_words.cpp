/*
 * Implements word-level helpers over blank-separated lists kept as plain C strings, plus an editor
 * for a heap-allocated keyword list. A word ends at NUL or a blank, so every scan stops at the
 * first of either and none needs a length. Finding a word in a list is a loop of next_arg steps
 * with zell_word_equal tests. add_remove_keyword_line uses these checks to build its new list in a
 * zell_fixed_string, then copies it to the heap and swaps it into the caller's pointer.
 */
#include "zell_words.h"

#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

// Bounds every character-by-character comparison; a word that reaches this length compares as
// unequal and is never reported as a prefix.
enum { WORD_COMPARE_LIMIT = 400 };

int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

int ends_word(char c)
{
    return c == '\0' || is_blank(c);
}

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        p++;
    return p;
}

void append_word(zell_fixed_string &dest, const char *word)
{
    for (const char *p = word; !ends_word(*p); p++)
        dest.append_char(*p);
}

char *copy_to_heap(const zell_fixed_string &text)
{
    // strdup allocates with malloc, so the copy can later be released by the free that replaces
    // the list.
    char *copy = strdup(text.text);
    if (copy == nullptr)
        zell_debug_message("Error in add_remove_keyword_line(), out of memory.", ZELL_MSG_RESOURCE);
    return copy;
}

}  // namespace

const char *next_arg(const char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in next_arg(), NULL pointer passed in.", ZELL_MSG_VERBOSE);
        return nullptr;
    }
    // Leading blanks are skipped first, so for "  ab cd" the first word is ab and the result
    // points at cd.
    const char *p = skip_blanks(text);
    if (*p == '\0')
        return nullptr;
    while (!ends_word(*p))
        p++;
    p = skip_blanks(p);
    // Blanks after the last word give null rather than a pointer to the terminator.
    return *p != '\0' ? p : nullptr;
}

const char *next_arg_eol(const char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in next_arg_eol(), NULL pointer passed in.", ZELL_MSG_VERBOSE);
        return nullptr;
    }
    const char *p = text;
    while (*p == ' ')
        p++;
    if (*p == '\0' || *p == '\n')
        return nullptr;
    while (*p != '\0' && *p != ' ' && *p != '\n')
        p++;
    // Only a space after the first word can lead to a second one; a NUL or line feed there means
    // the line holds a single word.
    if (*p != ' ')
        return nullptr;
    while (*p == ' ')
        p++;
    return (*p == '\0' || *p == '\n') ? nullptr : p;
}

const char *last_arg(const char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in last_arg(), NULL pointer passed in.", ZELL_MSG_VERBOSE);
        return nullptr;
    }
    // Starts at text itself, not at its first word, so a one-word text that begins with blanks is
    // returned unchanged.
    const char *last = text;
    for (const char *p = next_arg(text); p != nullptr; p = next_arg(p))
        last = p;
    return last;
}

int zell_word_equal(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    for (int i = 0; i < WORD_COMPARE_LIMIT; i++) {
        int a_ended = ends_word(a[i]);
        int b_ended = ends_word(b[i]);
        // Both words must end at the same index: "ab" and "abc" differ because only the first has
        // ended at index 2.
        if (a_ended || b_ended)
            return a_ended && b_ended;
        if (fold(a[i]) != fold(b[i]))
            return 0;
    }
    return 0;
}

int zell_word_in_list(const char *text, const char *list)
{
    if (text == nullptr)
        return 0;
    // The first candidate is list itself; when list starts with a blank, that candidate is an
    // empty word and matches only a text that is empty at its start. A null list matches nothing.
    for (const char *p = list; p != nullptr; p = next_arg(p)) {
        if (zell_word_equal(text, p))
            return 1;
    }
    return 0;
}

int zell_list_has_word(const char *list, const char *text)
{
    return zell_word_in_list(text, list);
}

int zell_list_words_all_in(const char *list, const char *second)
{
    if (second == nullptr)
        return 0;
    // Walked as zell_word_in_list walks a list: from the text's own position,
    // so an empty second list stands for one empty word.
    for (const char *p = second; p != nullptr; p = next_arg(p)) {
        if (!zell_list_has_word(list, p))
            return 0;
    }
    return 1;
}

int zell_word_prefix_length(const char *word, const char *text)
{
    if (word == nullptr || text == nullptr)
        return 0;
    // An empty word is no prefix; comparing on would read past its end.
    if (ends_word(word[0]) || fold(word[0]) != fold(text[0]))
        return 0;
    for (int i = 1; i < WORD_COMPARE_LIMIT; i++) {
        if (ends_word(word[i]))
            return i;
        // Reaching the end of word means every earlier character matched, so i is its length: word
        // "ab" against text "ABC" gives 2.
        if (fold(word[i]) != fold(text[i]))
            return 0;
    }
    return 0;
}

const char *add_remove_keyword_line(const char *word, char **list)
{
    if (word == nullptr || list == nullptr) {
        zell_debug_message("Error in add_remove_keyword_line(), null dest?", ZELL_MSG_USAGE);
        return nullptr;
    }
    if (ends_word(word[0])) {
        zell_debug_message("Error in add_remove_keyword_line(), empty keyword.", ZELL_MSG_USAGE);
        return nullptr;
    }
    // NULL is compared without case like any word, so "null" also deletes the whole list.
    if (zell_word_equal(word, "NULL")) {
        if (*list == nullptr)
            return "List is already empty.";
        free(*list);
        *list = nullptr;
        return "List deleted.";
    }
    zell_fixed_string built;
    const char *result;
    if (zell_list_has_word(*list, word)) {
        // The rebuild copies every other word with single spaces between them, dropping every copy
        // of the keyword and any extra blanks.
        for (const char *p = skip_blanks(*list); p != nullptr && *p != '\0'; p = next_arg(p)) {
            if (zell_word_equal(p, word))
                continue;
            if (built.length > 0)
                built.append_char(' ');
            append_word(built, p);
        }
        result = "Keyword removed.";
    } else {
        append_word(built, word);
        // A new keyword goes first, and the old list text follows exactly as it stands, its blanks
        // included.
        if (*list != nullptr && (*list)[0] != '\0') {
            built.append_char(' ');
            built.append(*list);
        }
        result = "Keyword added.";
    }
    char *replacement = nullptr;
    // Removing the only keyword leaves built empty, so the list becomes null rather than an empty
    // string.
    if (built.length > 0) {
        replacement = copy_to_heap(built);
        // On allocation failure the old list is kept untouched and the caller gets null.
        if (replacement == nullptr)
            return nullptr;
    }
    free(*list);
    *list = replacement;
    return result;
}
