/*
 * Joins prefix, text and suffix in one stack buffer and sends the result to zell_debug_message
 * with the given categories.
 */
#include "zell_debug_report.h"

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

void zell_debug_report(const char *prefix, const char *text, const char *suffix, uint32_t categories)
{
    zell_fixed_string message(prefix);
    message.append(text);
    message.append(suffix);
    zell_debug_message(message.text, categories);
}
