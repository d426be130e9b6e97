#ifndef ZELL_HTTP_DATA_PROCESSOR_TEXT_H
#define ZELL_HTTP_DATA_PROCESSOR_TEXT_H

#include <stdint.h>

class zell_fixed_string;

// Word and number helpers of the HTTP processor. A blank is a space, a tab
// or a line feed; a word is a run of non-blanks; letter case is folded for
// A to Z only.

int zell_http_is_blank(char c);
// Position of the second word of the text, or null.
const char *zell_http_next_word(const char *text);
// 1 when the first words of both texts are equal, letter case ignored.
int zell_http_word_equal(const char *a, const char *b);
// 1 when the text starts with the whole prefix, letter case ignored.
int zell_http_starts_with(const char *text, const char *prefix);
// A decimal number with an optional sign at the start of the text; 0 when
// there is none or it does not fit in 32 signed bits (out is left alone).
int zell_http_parse_decimal(const char *text, int32_t *out);
// A hexadecimal number after optional blanks; 0 when there is none or it
// does not fit in 31 bits (out is left alone).
int zell_http_parse_hex(const char *text, int32_t *out);
// Copies the text, or only its first word, cut to the capacity.
void zell_http_copy_cut(char *dest, int capacity, const char *text);
void zell_http_copy_word(char *dest, int capacity, const char *text);
// Appends the RFC 4648 Base64 form (with "=" padding) of the bytes.
void zell_http_base64_append(zell_fixed_string *dest, const char *bytes, int count);

#endif
