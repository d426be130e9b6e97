#ifndef ZELL_STRING_UTILS_H
#define ZELL_STRING_UTILS_H

#include <stdint.h>

// 1 when text starts as a decimal number (a digit, "+", or "-" and a digit;
// no leading blanks), storing it in value when given; else 0, value untouched.
// Numbers beyond 32 bits are held at the nearest limit.
int zell_parse_int(const char *text, int32_t *value);

// Copies src into dest of size bytes; 1 when all of it fitted. An overlong
// source is cut at size - 1 characters and reported.
int safe_strcpy(char *dest, const char *src, int size);

#endif
