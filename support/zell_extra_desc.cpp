/*
 * Keeps lists of extra descriptions, each a pool record holding three numbers and up to three
 * owned texts, and moves them to and from two text formats. Records are taken zeroed from
 * zell_extra_desc_pool and given back with their texts freed, and every list routine walks the
 * next chain from a head pointer. fput_extra_list writes tags in the same E, A, S, L order that
 * fget_extra_list uses to tell where one record ends. fget_key_value_list stores each key as
 * short_text and its value as long_text, and both readers first free whatever list the head held.
 */
#include "zell_extra_desc.h"

#include "zell_debug_log.h"
#include "zell_words.h"
#include "zell_fixed_string.h"
#include "zell_object_pool.h"
#include "zell_text_record.h"

#include <stdlib.h>
#include <string.h>

// The pool hands out objects of 48 bytes, so the record must not grow past that size.
static_assert(sizeof(extra_desc) <= 48, "extra_desc must fit the pool's objects");

// text_capacity sizes the tag and text buffer of the tagged format, key_capacity the key buffer,
// and value_limit caps the characters kept from a value, its buffer being one byte longer for the
// terminator.
enum {
    text_capacity = 16384,
    key_capacity = 16392,
    value_limit = 3990,
};

// A null text stays null, and an allocation failure is reported and also yields null, so the field
// reads as absent.
static char *extra_desc_copy_text(const char *text)
{
    if (text == nullptr)
        return nullptr;
    char *copy = strdup(text);
    if (copy == nullptr)
        zell_debug_message("Error in extra_desc_copy_text(), unable to allocate text.", ZELL_MSG_RESOURCE);
    return copy;
}

// Freeing a null field does nothing, so this also works on a freshly taken record.
static void replace_text(char **place, const char *text)
{
    free(*place);
    *place = extra_desc_copy_text(text);
}

extra_desc *extra_desc_take()
{
    extra_desc *record = (extra_desc *)zell_extra_desc_pool.allocate_object();
    // The pool hands objects out uninitialised with its link in their first bytes; zeroing makes
    // every number 0 and every pointer null.
    memset(record, 0, sizeof *record);
    return record;
}

void extra_desc_give_back(extra_desc *record)
{
    if (record == nullptr)
        return;
    free(record->short_text);
    free(record->long_text);
    free(record->alt_text);
    zell_extra_desc_pool.free_object(record);
}

void extra_desc_free_list(extra_desc **head)
{
    if (head == nullptr) {
        zell_debug_message("Error in extra_desc_free_list(), NULL head.", ZELL_MSG_USAGE);
        return;
    }
    extra_desc *record = *head;
    while (record != nullptr) {
        // The next link is read first, because the record belongs to the pool once it is given
        // back.
        extra_desc *next = record->next;
        extra_desc_give_back(record);
        record = next;
    }
    *head = nullptr;
}

void extra_desc_append(extra_desc **head, extra_desc *record)
{
    if (head == nullptr || record == nullptr) {
        zell_debug_message("Error in extra_desc_append(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return;
    }
    // Walks to the last link, so each append costs one step per record already listed; only the
    // given record is added, as its next link is reset.
    extra_desc **link = head;
    while (*link != nullptr)
        link = &(*link)->next;
    record->next = nullptr;
    *link = record;
}

// The copy is built before the old target is freed, so copying a list onto
// its own head is safe.
extra_desc *extra_desc_copy_list(extra_desc **target, const extra_desc *source)
{
    if (target == nullptr) {
        zell_debug_message("Error in extra_desc_copy_list(), NULL target.", ZELL_MSG_USAGE);
        return nullptr;
    }
    extra_desc *copy_head = nullptr;
    extra_desc **link = &copy_head;
    // Each copy gets its own duplicated texts, so the two lists share no memory and either can be
    // freed alone.
    for (; source != nullptr; source = source->next) {
        extra_desc *copy = extra_desc_take();
        copy->value_1 = source->value_1;
        copy->value_2 = source->value_2;
        copy->value_3 = source->value_3;
        copy->short_text = extra_desc_copy_text(source->short_text);
        copy->long_text = extra_desc_copy_text(source->long_text);
        copy->alt_text = extra_desc_copy_text(source->alt_text);
        *link = copy;
        link = &copy->next;
    }
    extra_desc_free_list(target);
    *target = copy_head;
    return copy_head;
}

int fput_extra_list(FILE *stream, const extra_desc *first)
{
    if (stream == nullptr) {
        zell_debug_message("Error in fput_extra_list(), NULL stream.", ZELL_MSG_USAGE);
        return -1;
    }
    for (const extra_desc *record = first; record != nullptr; record = record->next) {
        int has_text = record->alt_text != nullptr || record->short_text != nullptr || record->long_text != nullptr;
        int has_numbers = record->value_1 != 0 || record->value_2 != 0 || record->value_3 != 0;
        // A record whose numbers are all zero but that has text gets no #E line, while a record
        // with neither still gets one, so it is not lost on the next read.
        if (has_numbers || !has_text)
            fprintf(stream, "#E %d %d %d\n", record->value_1, record->value_2, record->value_3);
        if (record->alt_text != nullptr)
            fprintf(stream, "#A %s\n", record->alt_text);
        if (record->short_text != nullptr)
            fprintf(stream, "#S %s\n", record->short_text);
        if (record->long_text != nullptr)
            fprintf(stream, "#L %s;\n", record->long_text);
    }
    // The result is that of the last fprintf: the characters written for "#end", or a negative
    // value on a write error.
    return fprintf(stream, "#end\n");
}

// Order of the tags inside one record; a tag not after the current one starts a new record.
enum tag_kind { kind_none, kind_e, kind_a, kind_s, kind_l };

// Returns the number of records built; stopping at an unknown tag keeps the records read so far.
int fget_extra_list(FILE *stream, extra_desc **head)
{
    if (stream == nullptr || head == nullptr) {
        zell_debug_message("Error in fget_extra_list(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return 0;
    }
    extra_desc_free_list(head);
    int count = 0;
    extra_desc *current = nullptr;
    extra_desc **tail = head;
    tag_kind previous = kind_none;
    char *text = (char *)malloc(text_capacity);
    if (text == nullptr) {
        zell_debug_message("Error in fget_extra_list(), unable to allocate buffer.", ZELL_MSG_RESOURCE);
        return 0;
    }
    while (fget_tag(stream, text, text_capacity) != 0) {
        if (zell_word_equal(text, "end"))
            break;
        tag_kind kind = text[0] == 'E' ? kind_e : text[0] == 'A' ? kind_a : text[0] == 'S' ? kind_s
                                                  : text[0] == 'L' ? kind_l : kind_none;
        if (kind == kind_none) {
            zell_fixed_string message;
            message.printf("Error in fget_extra_list(), invalid tag '%s' found.", text);
            zell_debug_message(message.text, ZELL_MSG_RUNTIME);
            break;
        }
        // A new record starts at every E, at the first tag, and at any tag not later in the E, A,
        // S, L order than the one before. For "#S x #L y #S z" the first S opens a record, L joins
        // it and the second S opens another.
        if (kind == kind_e || previous == kind_none || previous >= kind) {
            current = extra_desc_take();
            *tail = current;
            tail = &current->next;
            count++;
        }
        previous = kind;
        if (kind == kind_e) {
            // Only the first three values of the block are kept.
            int32_t values[ZELL_BLOCK_VALUES];
            fget_block(stream, values);
            current->value_1 = values[0];
            current->value_2 = values[1];
            current->value_3 = values[2];
            continue;
        }
        text[0] = '\0';
        if (kind == kind_l)
            fget_long(stream, text, text_capacity);
        else
            fget_line(stream, text, text_capacity);
        char **place = kind == kind_a ? &current->alt_text : kind == kind_s ? &current->short_text
                                                                             : &current->long_text;
        replace_text(place, text);
    }
    free(text);
    return count;
}

// Collects a value up to a "~" that is not followed by A-Z or another "~".
static void read_escaped_text(FILE *stream, char *value)
{
    int stored = 0;
    int c;
    // A "~" followed by "~" or a capital letter is kept in the value along with that character;
    // any other character after "~" ends the value and is consumed. For "ab~Xc~" followed by a
    // newline the value is "ab~Xc". Characters past value_limit are read but dropped.
    while ((c = getc(stream)) != EOF) {
        if (c == '~') {
            int escaped = getc(stream);
            if (escaped != '~' && !(escaped >= 'A' && escaped <= 'Z'))
                break;
            if (stored < value_limit)
                value[stored++] = (char)c;
            c = escaped;
        }
        if (stored < value_limit)
            value[stored++] = (char)c;
    }
    value[stored] = '\0';
}

// Leaves the stream just past the next "#"; returns 0 when the stream ends first.
static int skip_to_hash(FILE *stream)
{
    int c;
    do
        c = getc(stream);
    while (c != '#' && c != EOF);
    return c == '#';
}

void fget_key_value_list(FILE *stream, extra_desc **head)
{
    if (stream == nullptr || head == nullptr) {
        zell_debug_message("Error in fget_key_value_list(), NULL pointer passed in.", ZELL_MSG_USAGE);
        return;
    }
    extra_desc_free_list(head);
    extra_desc **tail = head;
    char *key = (char *)malloc(key_capacity);
    char *value = (char *)malloc(value_limit + 1);
    // Nothing is read if either buffer could not be allocated; the report follows the loop.
    while (key != nullptr && value != nullptr && skip_to_hash(stream)) {
        if (fget_line(stream, key, key_capacity) == 0 || zell_word_equal(key, "END"))
            break;
        extra_desc *record = extra_desc_take();
        record->short_text = extra_desc_copy_text(key);
        read_escaped_text(stream, value);
        record->long_text = extra_desc_copy_text(value);
        *tail = record;
        tail = &record->next;
    }
    if (key == nullptr || value == nullptr)
        zell_debug_message("Error in fget_key_value_list(), unable to allocate buffer.", ZELL_MSG_RESOURCE);
    free(key);
    free(value);
}
