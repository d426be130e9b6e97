#ifndef ZELL_WORDS_H
#define ZELL_WORDS_H

// Words: runs of characters other than the blanks space, tab and line feed
// (a carriage return belongs to a word). Case is ignored for A-Z only.

// The second word of text, or null.
const char *next_arg(const char *text);
// As next_arg, but only spaces separate words and a line feed ends the search.
const char *next_arg_eol(const char *text);
// The last word of text (text itself when it has only one).
const char *last_arg(const char *text);

inline char *next_arg(char *text)
{
    return const_cast<char *>(next_arg(static_cast<const char *>(text)));
}
inline char *next_arg_eol(char *text)
{
    return const_cast<char *>(next_arg_eol(static_cast<const char *>(text)));
}
inline char *last_arg(char *text)
{
    return const_cast<char *>(last_arg(static_cast<const char *>(text)));
}

// 1 when the first words of a and b are equal (words of 400 characters or
// more never are).
int zell_word_equal(const char *a, const char *b);
// 1 when the first word of text equals any word of the blank-separated list.
int zell_word_in_list(const char *text, const char *list);
int zell_list_has_word(const char *list, const char *text);
// 1 when every word of second is in list.
int zell_list_words_all_in(const char *list, const char *second);
// Length of word's first word when text starts with it, else 0.
int zell_word_prefix_length(const char *word, const char *text);

// Edits a heap list of keywords (null when empty, released with free):
// "NULL" empties it, a present keyword is removed, any other one goes to the
// front. Returns a text for the user, or null on a bad call.
const char *add_remove_keyword_line(const char *word, char **list);

#endif
