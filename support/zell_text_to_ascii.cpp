#include "zell_text_to_ascii.h"

#include "zell_debug_log.h"
#include "zell_unicode_to_ascii.h"
#include "zell_utf8.h"

enum { LAST_SINGLE_CHARACTER_LENGTH = ZELL_FIXED_STRING_CAPACITY - 2 };

// The ASCII form of one decoded character: either a look-alike text from
// the table or one character of its own.
struct ascii_piece {
    const char *table_text;
    char single;
};

// Decodes the next character and gives its ASCII form. Null at the end of
// the text and at a code point 0.
static const char *next_ascii_piece(const char *position, ascii_piece *piece)
{
    uint32_t c = 0;
    const char *next = zell_utf8_next_code_point(position, &c);
    if (next == nullptr || c == 0)
        return nullptr;
    piece->table_text = nullptr;
    piece->single = '.';
    if (c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126))
        piece->single = static_cast<char>(c);
    else if (c > 126 && c <= INT32_MAX)
        piece->table_text = zell_unicode_to_ascii(static_cast<int32_t>(c));
    return next;
}

void zell_utf8_text_to_ascii(const char *utf8, zell_fixed_string &dest)
{
    if (utf8 == nullptr) {
        zell_debug_message("Error in zell_utf8_text_to_ascii(), NULL text.", ZELL_MSG_USAGE);
        return;
    }
    ascii_piece piece;
    for (const char *p = utf8; (p = next_ascii_piece(p, &piece)) != nullptr;) {
        if (piece.table_text != nullptr)
            dest.append(piece.table_text);
        else if (dest.length <= LAST_SINGLE_CHARACTER_LENGTH)
            dest.append_char(piece.single);
    }
}

// The text of a UTF-8 buffer, or the empty text when the toolkit couldn't
// convert the string.
static const char *utf8_form(const wxScopedCharBuffer &buffer)
{
    return buffer.data() != nullptr ? buffer.data() : "";
}

void zell_wide_text_to_ascii(const wxString &source, zell_fixed_string &dest)
{
    wxScopedCharBuffer buffer = source.utf8_str();
    zell_utf8_text_to_ascii(utf8_form(buffer), dest);
}

wxString zell_wide_text_to_ascii_wide(const wxString &source)
{
    wxScopedCharBuffer buffer = source.utf8_str();
    wxString result;
    ascii_piece piece;
    for (const char *p = utf8_form(buffer); (p = next_ascii_piece(p, &piece)) != nullptr;) {
        if (piece.table_text == nullptr) {
            result += static_cast<wchar_t>(piece.single);
            continue;
        }
        for (const char *t = piece.table_text; *t != '\0'; t++)
            result += static_cast<wchar_t>(*t);
    }
    return result;
}
