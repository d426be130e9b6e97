// Arbitrary text through the conversion to printable ASCII. First byte: bit 0
// reads the rest as wide characters (4 bytes each, any value) instead of
// UTF-8 bytes; the next two bytes fill the destination beforehand with up to
// 6000 characters, so that the end of the buffer is reached too.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <wx/debug.h>
#include <wx/string.h>

#include "zell_fixed_string.h"
#include "zell_text_to_ascii.h"
#include "zell_unicode_to_ascii.h"
#include "zell_utf8.h"

namespace {

enum { LAST_SINGLE_CHARACTER_LENGTH = ZELL_FIXED_STRING_CAPACITY - 2 };

int is_converted_character(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126);
}

// Each step moves on by one to four bytes and never past the end.
void check_decoder(const std::string &text)
{
    const char *end = text.c_str() + text.size();
    const char *position = text.c_str();
    uint32_t code_point;
    for (const char *next; (next = zell_utf8_next_code_point(position, &code_point)) != nullptr; position = next) {
        if (next <= position || next - position > 4 || next > end)
            abort();
        const char *ascii = zell_unicode_to_ascii((int32_t)code_point);
        if (ascii != nullptr && (strlen(ascii) < 1 || strlen(ascii) > 5))
            abort();
    }
}

void check_ascii(const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        if (!is_converted_character((unsigned char)*p))
            abort();
    }
}

// Both forms give the same text whenever the fixed buffer has room for all
// of it, single characters included.
void check_forms(const wxString &source)
{
    zell_fixed_string fixed;
    zell_wide_text_to_ascii(source, fixed);
    check_ascii(fixed.text);
    wxString wide = zell_wide_text_to_ascii_wide(source);
    std::string narrow;
    for (wxString::const_iterator i = wide.begin(); i != wide.end(); ++i) {
        wxUniChar c = *i;
        if (!is_converted_character((int)c.GetValue()))
            abort();
        narrow += (char)c.GetValue();
    }
    if (narrow.size() <= LAST_SINGLE_CHARACTER_LENGTH && narrow != fixed.text)
        abort();
}

wxString wide_source(const uint8_t *data, size_t size)
{
    std::wstring wide;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t value;
        memcpy(&value, data + i, 4);
        if (value != 0)
            wide += (wchar_t)value;
    }
    return wxString(wide.c_str(), wide.size());
}

} // namespace

// The toolkit reports each undefined code point on stderr before it answers
// that the text can't be converted; that answer is what is under test.
static int quiet_toolkit()
{
    wxDisableAsserts();
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int quiet = quiet_toolkit();
    (void)quiet;
    if (size < 3)
        return 0;
    int wide_input = data[0] & 1;
    int32_t prefill = ((int32_t)data[1] << 8 | data[2]) % (ZELL_FIXED_STRING_CAPACITY + 1);
    const uint8_t *text = data + 3;
    size_t length = size - 3;

    if (wide_input) {
        check_forms(wide_source(text, length));
        return 0;
    }
    std::string utf8((const char *)text, length);
    utf8 = utf8.c_str();
    check_decoder(utf8);

    zell_fixed_string dest;
    for (int32_t i = 0; i < prefill; i++)
        dest.append_char('x');
    int32_t before = dest.length;
    zell_utf8_text_to_ascii(utf8.c_str(), dest);
    if (dest.length < before || dest.length > ZELL_FIXED_STRING_CAPACITY || strlen(dest.text) > ZELL_FIXED_STRING_CAPACITY - 1)
        abort();
    check_ascii(dest.text);
    check_forms(wxString::FromUTF8(utf8.c_str()));
    return 0;
}
