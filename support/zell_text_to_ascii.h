#ifndef ZELL_TEXT_TO_ASCII_H
#define ZELL_TEXT_TO_ASCII_H

#include <wx/string.h>

#include "zell_fixed_string.h"

// Printable ASCII forms of Unicode text. ASCII characters stay (tab, line
// feed and carriage return included), characters with a look-alike in the
// transliteration table become that text, and anything else becomes '.'.
// The conversion stops at the end of the text or at a decoded code point 0.

// Appends the ASCII form of a UTF-8 text to dest under the buffer's rules: a
// look-alike text is appended like any text, a single character only while
// dest holds at most 5998 characters. dest is not emptied first.
void zell_utf8_text_to_ascii(const char *utf8, zell_fixed_string &dest);

// The same for a wide string, through the toolkit's UTF-8 converter; a
// string the converter can't handle counts as empty.
void zell_wide_text_to_ascii(const wxString &source, zell_fixed_string &dest);

// The ASCII form of source as a new wide string, without a length limit.
wxString zell_wide_text_to_ascii_wide(const wxString &source);

#endif
