#ifndef ZELL_BITMAP_FONT_H
#define ZELL_BITMAP_FONT_H

class zell_bitmap;

enum { ZELL_BITMAP_FONT_GLYPHS = 128 };

// A font for the bitmap's text routines: one glyph per 7-bit character code.
// A glyph's green channel is its coverage and its width is the advance. The
// font does not own its glyphs; whoever builds it frees them.
struct zell_bitmap_font {
    const char *name;
    void *user_data;
    zell_bitmap *glyph[ZELL_BITMAP_FONT_GLYPHS];

    void init(const char *font_name);
    zell_bitmap *find_glyph(int character) const;
};

#endif
