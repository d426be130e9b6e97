#ifndef ZELL_UNICODE_TO_ASCII_H
#define ZELL_UNICODE_TO_ASCII_H

#include <stdint.h>

// The ASCII look-alike of a non-ASCII character (a letter without its
// accents, a two-letter form, a quote, a dash, a symbol such as "(C)"), or
// null when the table has no entry. Only code points from U+0080 to U+2122
// have entries. The text is constant and owned by the table.
const char *zell_unicode_to_ascii(int32_t code_point);

#endif
