#include "zell_bitmap_font.h"

#include "zell_bitmap.h"

void zell_bitmap_font::init(const char *font_name)
{
    name = font_name;
    user_data = nullptr;
    for (int i = 0; i < ZELL_BITMAP_FONT_GLYPHS; i++)
        glyph[i] = nullptr;
}

// An unusable glyph counts as missing, so text routines skip it without an
// advance instead of asking the toolkit for the width of nothing.
zell_bitmap *zell_bitmap_font::find_glyph(int character) const
{
    zell_bitmap *found = glyph[character & 0x7f];
    if (!found || !found->IsOk())
        return nullptr;
    return found;
}
