// Arbitrary bytes as the launcher's line-based files and the tagged record
// files. First byte: bits 0-2 pick the line capacity (the launcher's own
// capacities among them), bits 6-7 the reader: lines, the crash-detect
// file's first line, an extra-description list or a key and value list.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "zell_extra_desc.h"
#include "zell_fixed_string.h"
#include "zell_text_record.h"

namespace {

enum { CRASH_DETECT_LINE_CAPACITY = 1024 };

// A line never holds its end character and never more than capacity - 1
// characters; the result is its length + 1.
void check_line(const char *buffer, int capacity, int result)
{
    size_t length = strlen(buffer);
    if (result < 1 || result > capacity || (size_t)result != length + 1)
        abort();
    if (strchr(buffer, '\n') != nullptr || strchr(buffer, '\r') != nullptr)
        abort();
}

void read_lines(FILE *file, int capacity)
{
    std::vector<char> buffer((size_t)capacity);
    int result;
    while ((result = fget_line(file, buffer.data(), capacity)) > 0)
        check_line(buffer.data(), capacity, result);
    if (fget_line(file, buffer.data(), capacity) != 0)
        abort();
}

// As boot selection reads "bootname.txt": only the first line counts.
void read_crash_detect_name(FILE *file)
{
    char line[CRASH_DETECT_LINE_CAPACITY];
    zell_fixed_string last_boot_name;
    int result = fget_line(file, line, sizeof line);
    if (result > 0) {
        check_line(line, sizeof line, result);
        last_boot_name.set(line);
    }
    if (strcmp(last_boot_name.text, result > 0 ? line : "") != 0)
        abort();
}

void read_extra_list(FILE *file)
{
    extra_desc *list = nullptr;
    int count = fget_extra_list(file, &list);
    int linked = 0;
    for (const extra_desc *record = list; record != nullptr; record = record->next)
        linked++;
    if (linked != count)
        abort();
    extra_desc_free_list(&list);
}

void read_key_value_list(FILE *file)
{
    extra_desc *list = nullptr;
    fget_key_value_list(file, &list);
    extra_desc_free_list(&list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const int capacities[8] = { 1, 2, 4, 16, 1000, 1024, 2048, 16384 };
    int capacity = capacities[data[0] & 7];
    FILE *file = fmemopen((void *)(data + 1), size - 1, "r");
    if (file == nullptr)
        return 0;
    switch (data[0] >> 6) {
    case 0:
        read_lines(file, capacity);
        break;
    case 1:
        read_crash_detect_name(file);
        break;
    case 2:
        read_extra_list(file);
        break;
    default:
        read_key_value_list(file);
        break;
    }
    fclose(file);
    return 0;
}
