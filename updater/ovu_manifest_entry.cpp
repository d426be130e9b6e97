/*
 * Builds manifest entries from manifest lines and frees them. ovu_parse_manifest_line checks the
 * hash, size and name fields in that order and hands them to ovu_manifest_entry_create, which
 * copies both texts into a zeroed entry whose next link starts null. Callers chain entries through
 * next and release them one by one or as a whole chain.
 */
#include "ovu_manifest_entry.h"

#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"
#include "zell_string_utils.h"
#include "zell_words.h"

// Only this many leading characters of the hash field are checked as lowercase hex; the rest of
// the field is taken unchecked.
enum { OVU_HASH_CHECKED_DIGITS = 10 };

// A null text stays null without setting *failed, so an entry may lack a name or hash; only a
// failed strdup marks the entry for release.
static char *copy_text(const char *text, int *failed)
{
    if (text == nullptr)
        return nullptr;
    char *copy = strdup(text);
    if (copy == nullptr)
        *failed = 1;
    return copy;
}

ovu_manifest_entry *ovu_manifest_entry_create(const char *name, const char *hash, int32_t size)
{
    ovu_manifest_entry *entry = (ovu_manifest_entry *)calloc(1, sizeof(ovu_manifest_entry));
    if (entry == nullptr)
        return nullptr;
    int failed = 0;
    entry->name = copy_text(name, &failed);
    entry->hash = copy_text(hash, &failed);
    entry->size = size;
    // Both copies share one flag, so if either strdup fails the zeroed entry is released whole,
    // freeing the copy that did succeed.
    if (failed) {
        ovu_manifest_entry_release(entry);
        return nullptr;
    }
    return entry;
}

void ovu_manifest_entry_release(ovu_manifest_entry *entry)
{
    if (entry == nullptr)
        return;
    free(entry->name);
    free(entry->hash);
    free(entry);
}

void ovu_manifest_entry_release_list(ovu_manifest_entry *entry)
{
    while (entry != nullptr) {
        ovu_manifest_entry *next = entry->next;
        ovu_manifest_entry_release(entry);
        entry = next;
    }
}

static int is_space_or_tab(char c)
{
    return c == ' ' || c == '\t';
}

static int is_lower_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Logs the reason after the label, then the offending line, and returns 0 so each caller can
// return it directly.
static int syntax_error(const char *label, const char *reason, const char *line)
{
    zell_fixed_string message("Syntax error in ");
    message.append(label);
    message.append(reason);
    zell_debug_message(message.text, ZELL_MSG_GIVING_UP);
    zell_debug_message(line, ZELL_MSG_GIVING_UP);
    return 0;
}

int ovu_parse_manifest_line(const char *label, const char *line, ovu_manifest_entry **result)
{
    if (result == nullptr || line == nullptr) {
        zell_debug_message("Error in ovu_parse_manifest_line(), NULL argument.", ZELL_MSG_USAGE);
        return 0;
    }
    *result = nullptr;
    const char *p = line;
    while (is_space_or_tab(*p))
        p++;
    // After leading spaces and tabs, a '#' or an empty rest makes a comment or blank line: success
    // with *result left null.
    if (*p == '#' || *p == '\0')
        return 1;

    for (int i = 0; i < OVU_HASH_CHECKED_DIGITS; i++) {
        if (!is_lower_hex_digit(p[i]))
            return syntax_error(label, " - bad or missing hash field for line:", line);
    }
    zell_fixed_string hash;
    // The hash runs to the first space, tab, line feed or end, so "0123456789abcdefXYZ 10 a.dat"
    // keeps its whole first field although only the leading digits were checked.
    for (const char *h = p; *h != '\0' && *h != ' ' && *h != '\t' && *h != '\n'; h++)
        hash.append_char(*h);

    int32_t size = 0;
    const char *size_field = next_arg(p);
    if (size_field == nullptr || !zell_parse_int(size_field, &size))
        return syntax_error(label, " - bad or missing file size for line:", line);
    const char *name = next_arg(size_field);
    if (name == nullptr)
        return syntax_error(label, " - missing file name for line:", line);

    *result = ovu_manifest_entry_create(name, hash.text, size);
    if (*result == nullptr) {
        zell_debug_message("Error in ovu_parse_manifest_line(), out of memory.", ZELL_MSG_RESOURCE);
        return 0;
    }
    return 1;
}
