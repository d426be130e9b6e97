#ifndef ZELL_EXTRA_DESC_H
#define ZELL_EXTRA_DESC_H

#include <stdint.h>
#include <stdio.h>

// One extra description of a tagged record file. Records come from the
// "struct extra_desc" object pool; the three texts are owned (malloc'd).
struct extra_desc {
    int32_t value_1;
    int32_t value_2;
    int32_t value_3;
    char *short_text;
    char *long_text;
    char *alt_text;
    extra_desc *next;
};

// A record from the pool with every field zero or null.
extra_desc *extra_desc_take();
// Releases the record's texts and gives it back to the pool.
void extra_desc_give_back(extra_desc *record);

// List operations; a list head is a plain pointer, null for the empty list.
void extra_desc_free_list(extra_desc **head);
extra_desc *extra_desc_copy_list(extra_desc **target, const extra_desc *source);
void extra_desc_append(extra_desc **head, extra_desc *record);

// The tagged list format: "#E v1 v2 v3", "#A text", "#S text", "#L text;"
// per record, then "#end".
int fget_extra_list(FILE *stream, extra_desc **head);
int fput_extra_list(FILE *stream, const extra_desc *first);

// "#key" lines each followed by a "~"-terminated value, up to "#END".
void fget_key_value_list(FILE *stream, extra_desc **head);

#endif
