#ifndef ZELL_BITMAP_H
#define ZELL_BITMAP_H

#include <wx/bitmap.h>
#include <wx/image.h>

#include "zell_bitmap_font.h"
#include "zell_rgb.h"

enum { ZELL_BITMAP_MAX_POLYGON_POINTS = 1000 };

// A 32-bit off-screen picture whose pixels (red, green, blue, alpha bytes)
// are written directly, without a drawing context. Copies share the
// toolkit's reference-counted pixels; the constructor taking a wxBitmap makes
// an independent copy. Drawing routines write red, green and blue and leave
// alpha alone unless they say otherwise; everything is clipped to the bitmap.
// Rectangles are given by two inclusive corners in any order.
class zell_bitmap : public wxBitmap {
public:
    zell_bitmap();
    zell_bitmap(int width, int height);
    explicit zell_bitmap(const wxImage &image);
    explicit zell_bitmap(const wxBitmap &source);

    void Clear(zell_rgb colour);
    void ClearAlpha();
    void SetPixel(int x, int y, zell_rgb colour);
    void SetPixel(int x, int y, int red, int green, int blue);

    void DrawLine(int x1, int y1, int x2, int y2, zell_rgb colour);
    void DrawGradientLine(int x1, int y1, int x2, int y2, zell_rgb start, zell_rgb end);
    void DrawFilledRectangle(int x1, int y1, int x2, int y2, zell_rgb colour);
    void DrawXGradientRectangle(int x1, int y1, int x2, int y2, zell_rgb left, zell_rgb right);
    void DrawYGradientRectangle(int x1, int y1, int x2, int y2, zell_rgb top, zell_rgb bottom);
    void DrawFilledCircle(int centre_x, int centre_y, int radius, zell_rgb colour);
    // points: count pairs of ints, x then y; 3 to 1000 points are drawn.
    void DrawPolygon(int count, const int *points, int x_offset, int y_offset,
                     zell_rgb outline, zell_rgb fill);

    void DrawBitmapIgnoreAlpha(zell_bitmap *source, int x, int y);
    // The source composed over black: the destination's colour is not read.
    void DrawBitmapUseAlpha(zell_bitmap *source, int x, int y);

    void DrawTextGlyph(zell_bitmap *glyph, int x, int y, zell_rgb foreground, zell_rgb background);
    void DrawTextGlyphTransparent(zell_bitmap *glyph, int x, int y, zell_rgb foreground);
    void DrawText(const zell_bitmap_font *font, const char *text, int x, int y,
                  zell_rgb foreground, zell_rgb background);
    void DrawTextTransparent(const zell_bitmap_font *font, const char *text, int x, int y,
                             zell_rgb foreground);
    // With no text the outputs are left untouched.
    void GetTextExtent(const zell_bitmap_font *font, const char *text, int *width, int *height);
};

#endif
