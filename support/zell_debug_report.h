#ifndef ZELL_DEBUG_REPORT_H
#define ZELL_DEBUG_REPORT_H

#include <stdint.h>

// Writes prefix, text and suffix as one message through zell_debug_message,
// as in "... image '" + path + "'.". The pieces are joined in a fixed string
// on the caller's stack, so an over-long text is cut silently. A null text
// reads "(null)".
void zell_debug_report(const char *prefix, const char *text, const char *suffix, uint32_t categories);

#endif
