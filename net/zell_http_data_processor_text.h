#ifndef ZELL_HTTP_DATA_PROCESSOR_TEXT_H
#define ZELL_HTTP_DATA_PROCESSOR_TEXT_H

#include <stdint.h>

// Text helpers of the HTTP processor beside the word functions of the
// support library. A blank is a space, a tab or a line feed; letter case is
// folded for A to Z only. Numbers must fit in 32 signed bits, so a peer's
// length never wraps into a small or negative count.

int zell_http_is_blank(char c);
// 1 when the text starts with the whole prefix, letter case ignored.
int zell_http_starts_with(const char *text, const char *prefix);
// A decimal number with an optional sign at the start of the text; 0 when
// there is none or it does not fit in 32 signed bits (out is left alone).
int zell_http_parse_decimal(const char *text, int32_t *out);
// A hexadecimal number as the scan format "%20x" reads it ("0x5" and "+5"
// are 5); 0 when there is none or it does not fit in 31 bits, a negative
// number included (out is left alone).
int zell_http_parse_hex(const char *text, int32_t *out);
// Copies the text, or only its first word, cut to the capacity.
void zell_http_copy_cut(char *dest, int capacity, const char *text);
void zell_http_copy_word(char *dest, int capacity, const char *text);

#endif
