#ifndef ZELL_TEXT_RECORD_H
#define ZELL_TEXT_RECORD_H

#include <stdint.h>
#include <stdio.h>

// Readers and writers of line- and tag-oriented text files. The line and tag
// readers return 0 at end of file before anything was read, otherwise the
// number of characters stored plus 1 (an empty line gives 1). Nothing is ever
// stored past the capacity the caller gives; an over-long item is cut with a
// warning in the debug log.

enum { ZELL_BLOCK_VALUES = 12, ZELL_ROW_VALUES = 10 };

int fget_line(FILE *stream, char *buffer, int capacity);
int fget_tag(FILE *stream, char *buffer, int capacity);
int fget_long(FILE *stream, char *buffer, int capacity);

// Up to 12 numbers from the rest of a line; unread places are set to 0.
int fget_block(FILE *stream, int32_t values[ZELL_BLOCK_VALUES]);
int fget_dblock(FILE *stream, double values[ZELL_BLOCK_VALUES]);

// Numbered rows of 10 values ("<label><row> v v v ...") and their readers.
int fput_int_rows(FILE *stream, const char *label, const int32_t *values, int count);
int fput_byte_rows(FILE *stream, const char *label, const int8_t *values, int count);
int fget_int_row(FILE *stream, const char *row_number, int32_t *values, int count);
int fget_byte_row(FILE *stream, const char *row_number, int8_t *values, int count);

int fget_line_equals(FILE *stream, const char *text);
int zell_text_equal(const char *a, const char *b);

#endif
