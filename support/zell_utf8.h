#ifndef ZELL_UTF8_H
#define ZELL_UTF8_H

#include <stdint.h>

// Decodes the character at position into *code_point and returns the
// position of the next one, or null at the terminating NUL (then *code_point
// is not written). Malformed input never fails: a stray continuation byte
// gives its low six bits, a sequence cut short gives the value built so far,
// and a byte 0xF8-0xFF gives '.'. Overlong forms and surrogates are not
// checked.
const char *zell_utf8_next_code_point(const char *position, uint32_t *code_point);

#endif
