/*
 * Table-driven checks of zell_bitmap's drawing routines. Each case draws on a fresh bitmap cleared
 * to the background, then compares the result as legend art, at probed pixels and against the
 * debug log captured around the call. Further tests cover text layout with missing glyphs, text
 * extents, constructors and shared pixels, clearing, pixels outside the bitmap, bitmaps without
 * 32-bit pixel access, and null arguments. Log checks pair a capture at a level where messages
 * appear with one at a lower level where the same call must stay silent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "skiff_log_capture.h"
#include "skiff_pixels.h"
#include "skiff_wx_environment.h"
#include "zell_bitmap.h"

namespace {

// Neither black nor any drawing colour, so an untouched pixel can be told apart from one drawn
// with zero or full values. The probes use 10, 20, 30, or 9, 19, 29 after scaling, to show a pixel
// was left alone.
const zell_rgb background = { 10, 20, 30 };
const zell_rgb ink = { 200, 0, 0 };
const zell_rgb outline = { 0, 0, 200 };
const zell_rgb fill = { 0, 200, 0 };
const zell_rgb black = { 0, 0, 0 };
const zell_rgb white = { 255, 255, 255 };

// Colours not in this list, such as a scaled ink of 199, show as '?' in the art.
const std::vector<skiff_legend_entry> legend = {
    { '.', background }, { '#', ink }, { 'o', outline }, { 'f', fill }
};

struct probe {
    int x;
    int y;
    // Includes alpha, which skiff_read_pixel reports as the bitmap holds it.
    skiff_rgba expected;
};

// One drawing on a bitmap cleared to the background colour, checked as a
// picture (art), at single pixels (probes) and in the debug log.
struct drawing_case {
    const char *name;
    int width;
    int height;
    std::function<void(zell_bitmap &)> draw;
    // Empty when a case is checked by probes only; otherwise one string per row, compared exactly.
    std::vector<std::string> art;
    std::vector<probe> probes;
    // nullptr means the capture must stay empty.
    const char *log;
};

// A one-row picture made from a wxImage with an alpha channel.
zell_bitmap image_row(const std::vector<skiff_rgba> &pixels)
{
    wxImage image((int)pixels.size(), 1);
    // Without an alpha channel a bitmap has no 32-bit pixel access (see PixelAccessFailures), so
    // every row built here carries alpha, even when it is 255.
    image.InitAlpha();
    for (size_t x = 0; x < pixels.size(); x++) {
        image.SetRGB((int)x, 0, pixels[x].red, pixels[x].green, pixels[x].blue);
        image.SetAlpha((int)x, 0, pixels[x].alpha);
    }
    return zell_bitmap(image);
}

// Coverage goes in the green channel, with red and blue 0 and full alpha. The glyph probes below
// read it as a mix weight: 128 gives a half-way mix.
zell_bitmap coverage_glyph(const std::vector<int> &coverage)
{
    std::vector<skiff_rgba> pixels;
    for (int t : coverage)
        pixels.push_back({ 0, t, 0, 255 });
    return image_row(pixels);
}

// Gives count points as 2·count ints: the corners (1,1), (6,1), (6,4), then (1,4) repeated to
// fill. The shape is the same rectangle for any count of 4 or more; 1000 gives 997 copies of the
// last corner.
std::vector<int> square_with_repeats(int count)
{
    std::vector<int> points = { 1, 1, 6, 1, 6, 4 };
    while ((int)points.size() < count * 2) {
        points.push_back(1);
        points.push_back(4);
    }
    return points;
}

void draw_polygon(zell_bitmap &bitmap, const std::vector<int> &points, int dx, int dy)
{
    // The point count is half the number of ints. dx and dy shift every point, as the offset cases
    // show.
    bitmap.DrawPolygon((int)points.size() / 2, points.data(), dx, dy, outline, fill);
}

// Rectangles take inclusive corners in either order and are clipped: (5,5)-(2,8) fills columns 2–5
// of rows 5–8. A circle of radius r spans 2r + 1 pixels across its middle row, and a negative
// radius draws only the centre. Polygons draw their outline in one colour and fill the inside with
// the other. Fewer than 3 or more than 1000 points log an error and draw nothing.
std::vector<drawing_case> drawing_cases()
{
    // The gradient probes follow a step of (to − from)/(n + 1) over n columns or rows, added
    // before each one and truncated. For 255 columns of black to white the step is 255/256, so
    // column 254 gets 254. For x = −10..9 the step is 255/21 ≈ 12.14, giving 12 at visible column
    // 0 and 121 at column 9. From 255 down to 0 over 3 columns gives 191, 127, 63. A gradient line
    // instead starts at exactly its first colour and steps by 255/4 per pixel: 0, 63, 127, 191.
    return {
        { "rectangle with corners in any order", 8, 10,
          [](zell_bitmap &b) { b.DrawFilledRectangle(5, 5, 2, 8, ink); },
          { "........", "........", "........", "........", "........",
            "..####..", "..####..", "..####..", "..####..", "........" },
          {}, nullptr },
        { "rectangle left of the bitmap", 4, 2,
          [](zell_bitmap &b) { b.DrawFilledRectangle(-5, 0, -1, 1, ink); },
          { "....", "...." }, {}, nullptr },
        { "rectangle past the right and top edges", 6, 3,
          [](zell_bitmap &b) { b.DrawFilledRectangle(4, -3, 20, 1, ink); },
          { "....##", "....##", "......" }, {}, nullptr },
        { "circle radius 0 is its centre", 5, 5,
          [](zell_bitmap &b) { b.DrawFilledCircle(2, 2, 0, ink); },
          { ".....", ".....", "..#..", ".....", "....." }, {}, nullptr },
        { "circle radius 1 is a 3x3 square", 5, 5,
          [](zell_bitmap &b) { b.DrawFilledCircle(2, 2, 1, ink); },
          { ".....", ".###.", ".###.", ".###.", "....." }, {}, nullptr },
        { "circle radius 2", 7, 7,
          [](zell_bitmap &b) { b.DrawFilledCircle(3, 3, 2, ink); },
          { ".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......." }, {}, nullptr },
        { "negative radius counts as 0", 3, 3,
          [](zell_bitmap &b) { b.DrawFilledCircle(1, 1, -4, ink); },
          { "...", ".#.", "..." }, {}, nullptr },
        { "circle cut by the corner", 4, 4,
          [](zell_bitmap &b) { b.DrawFilledCircle(0, 0, 2, ink); },
          { "###.", "###.", "##..", "...." }, {}, nullptr },
        { "circle below the bitmap", 4, 4,
          [](zell_bitmap &b) { b.DrawFilledCircle(1, 6, 2, ink); },
          { "....", "....", "....", "...." }, {}, nullptr },
        { "shallow line, either direction", 8, 3,
          [](zell_bitmap &b) { b.DrawLine(6, 2, 0, 0, ink); },
          { "##......", "..###...", ".....##." }, {}, nullptr },
        { "steep line", 4, 6,
          [](zell_bitmap &b) { b.DrawLine(1, 0, 2, 5, ink); },
          { ".#..", ".#..", ".#..", "..#.", "..#.", "..#." }, {}, nullptr },
        { "line clipped pixel by pixel", 5, 3,
          [](zell_bitmap &b) { b.DrawLine(-3, 1, 12, 1, ink); },
          { ".....", "#####", "....." }, {}, nullptr },
        { "gradient line steps its minor axis its own way", 6, 3,
          [](zell_bitmap &b) { b.DrawGradientLine(0, 0, 4, 2, ink, ink); },
          { "#.....", ".##...", "...##." }, {}, nullptr },
        { "square polygon: top row by the outline, fill inside", 6, 5,
          [](zell_bitmap &b) { draw_polygon(b, { 0, 0, 3, 0, 3, 3, 0, 3 }, 1, 0); },
          { ".oooo.", ".offo.", ".offo.", ".oooo.", "......" }, {}, nullptr },
        { "triangle", 8, 8,
          [](zell_bitmap &b) { draw_polygon(b, { 0, 0, 6, 0, 0, 6 }, 0, 0); },
          { "ooooooo.", "offffo..", "offfo...", "offo....", "ofo.....", "oo......", "o.......", "........" },
          {}, nullptr },
        { "diamond with offsets", 9, 9,
          [](zell_bitmap &b) { draw_polygon(b, { 3, 0, 6, 3, 3, 6, 0, 3 }, 1, 1); },
          { ".........", "....o....", "...ofo...", "..offfo..", ".offfffo.", "..offfo..", "...ofo...",
            "....o....", "........." },
          {}, nullptr },
        { "concave polygon leaves its notch empty", 8, 8,
          [](zell_bitmap &b) { draw_polygon(b, { 0, 0, 6, 0, 6, 6, 3, 3, 0, 6 }, 0, 0); },
          { "ooooooo.", "offfffo.", "offfffo.", "offoffo.", "ofo.ofo.",
            "oo...oo.", "o.....o.", "........" },
          {}, nullptr },
        { "polygon with 2 points", 4, 4,
          [](zell_bitmap &b) { draw_polygon(b, { 0, 0, 3, 3 }, 0, 0); },
          { "....", "....", "....", "...." }, {},
          "Error in zell_bitmap::DrawPolygon(), only got 2 points, need a minimum of 3.\n" },
        { "polygon with 1001 points", 8, 6,
          [](zell_bitmap &b) { draw_polygon(b, square_with_repeats(1001), 0, 0); },
          { "........", "........", "........", "........", "........", "........" }, {},
          "Error in zell_bitmap::DrawPolygon(), got 1001 points, max is 1000.\n" },
        { "polygon with 1000 points", 8, 6,
          [](zell_bitmap &b) { draw_polygon(b, square_with_repeats(1000), 0, 0); },
          { "........", ".oooooo.", ".offffo.", ".offffo.", ".oooooo.", "........" }, {}, nullptr },
        { "x gradient black to white over 255 columns", 256, 2,
          [](zell_bitmap &b) { b.DrawXGradientRectangle(254, 0, 0, 0, black, white); },
          {},
          { { 0, 0, { 0, 0, 0, 255 } },
            { 1, 0, { 1, 1, 1, 255 } },
            { 254, 0, { 254, 254, 254, 255 } },
            { 255, 0, { 10, 20, 30, 255 } },
            { 0, 1, { 10, 20, 30, 255 } } },
          nullptr },
        { "x gradient cut on the left starts its ramp at the first visible column", 10, 1,
          [](zell_bitmap &b) { b.DrawXGradientRectangle(-10, 0, 9, 0, black, white); },
          {},
          { { 0, 0, { 12, 12, 12, 255 } }, { 9, 0, { 121, 121, 121, 255 } } },
          nullptr },
        { "x gradient falling per channel", 4, 1,
          [](zell_bitmap &b) { b.DrawXGradientRectangle(0, 0, 2, 0, { 255, 0, 100 }, { 0, 0, 100 }); },
          {},
          { { 0, 0, { 191, 0, 100, 255 } }, { 1, 0, { 127, 0, 100, 255 } }, { 2, 0, { 63, 0, 100, 255 } },
            { 3, 0, { 10, 20, 30, 255 } } },
          nullptr },
        { "y gradient adds its step before each row", 2, 4,
          [](zell_bitmap &b) { b.DrawYGradientRectangle(0, 2, 0, 0, black, { 255, 0, 0 }); },
          {},
          { { 0, 0, { 63, 0, 0, 255 } }, { 0, 1, { 127, 0, 0, 255 } }, { 0, 2, { 191, 0, 0, 255 } },
            { 1, 0, { 10, 20, 30, 255 } }, { 0, 3, { 10, 20, 30, 255 } } },
          nullptr },
        { "gradient line runs from the first end given", 5, 1,
          [](zell_bitmap &b) { b.DrawGradientLine(3, 0, 0, 0, black, white); },
          {},
          { { 3, 0, { 0, 0, 0, 255 } }, { 2, 0, { 63, 63, 63, 255 } }, { 1, 0, { 127, 127, 127, 255 } },
            { 0, 0, { 191, 191, 191, 255 } }, { 4, 0, { 10, 20, 30, 255 } } },
          nullptr },
        { "use alpha composes over black and keeps the destination's alpha", 3, 1,
          [](zell_bitmap &b) {
              // Pixel 1, at alpha 128, composes over black rather than over the background:
              // 200·128/256 = 100, then 50 and 25, and the result keeps the destination's alpha of
              // 255. The fully transparent white at x = 2 gives 0, 0, 0.
              zell_bitmap source = image_row({ { 200, 100, 50, 128 }, { 255, 255, 255, 0 } });
              b.DrawBitmapUseAlpha(&source, 1, 0);
          },
          {},
          { { 0, 0, { 10, 20, 30, 255 } }, { 1, 0, { 100, 50, 25, 255 } }, { 2, 0, { 0, 0, 0, 255 } } },
          nullptr },
        { "ignore alpha copies all four bytes", 3, 1,
          [](zell_bitmap &b) {
              zell_bitmap source = image_row({ { 200, 100, 50, 128 } });
              // Placed at x = 2, the colour and its alpha of 128 replace the destination pixel as
              // they are.
              b.DrawBitmapIgnoreAlpha(&source, 2, 0);
          },
          {},
          { { 1, 0, { 10, 20, 30, 255 } }, { 2, 0, { 200, 100, 50, 128 } } },
          nullptr },
        { "negative placement skips the source's leading pixels", 3, 1,
          [](zell_bitmap &b) {
              zell_bitmap source = image_row({ { 1, 1, 1, 255 }, { 2, 2, 2, 255 }, { 3, 3, 3, 255 } });
              // At x = −2 the first two source pixels fall left of the bitmap, so only (3,3,3)
              // lands, at column 0.
              b.DrawBitmapIgnoreAlpha(&source, -2, 0);
          },
          {},
          { { 0, 0, { 3, 3, 3, 255 } }, { 1, 0, { 10, 20, 30, 255 } } },
          nullptr },
        { "a bitmap drawn onto itself moves as a whole", 4, 3,
          [](zell_bitmap &b) {
              b.SetPixel(0, 0, ink);
              b.SetPixel(1, 0, fill);
              b.SetPixel(0, 1, outline);
              // The shift by (1,1) copies row 0 '#f..' into row 1 from column 1, and row 1 'o...'
              // into row 2. Row 2 ends as '.o..' rather than '.o#f' only because the source rows
              // are read as they were before the copy wrote into them.
              b.DrawBitmapIgnoreAlpha(&b, 1, 1);
          },
          { "#f..", "o#f.", ".o.." }, {}, nullptr },
        { "a copy sharing the pixels is read as it was", 4, 1,
          [](zell_bitmap &b) {
              b.SetPixel(0, 0, 200, 100, 0);
              // The copy shares b's pixels, so the draw reads from the same pixels it writes.
              zell_bitmap shared = b;
              // Each opaque source pixel is scaled by 255/256: 200 becomes 199 at x = 1. x = 2 and
              // 3 get 9, 19, 29 from the original background at x = 1 and 2, not from the 199 just
              // written.
              b.DrawBitmapUseAlpha(&shared, 1, 0);
          },
          {},
          { { 1, 0, { 199, 99, 0, 255 } }, { 2, 0, { 9, 19, 29, 255 } }, { 3, 0, { 9, 19, 29, 255 } } },
          nullptr },
        { "glyph on its own background", 4, 1,
          [](zell_bitmap &b) {
              zell_bitmap glyph = coverage_glyph({ 255, 0, 128 });
              // Coverage t mixes foreground and background by t/256. 255 gives white at 254, and 0
              // gives the background 0, 0, 100. 128 gives 127.5 + 0 → 127 for red and green and
              // 127.5 + 50 → 177 for blue. x = 3 lies past the 3-pixel glyph.
              b.DrawTextGlyph(&glyph, 0, 0, { 255, 255, 255 }, { 0, 0, 100 });
          },
          {},
          { { 0, 0, { 254, 254, 254, 255 } }, { 1, 0, { 0, 0, 100, 255 } }, { 2, 0, { 127, 127, 177, 255 } },
            { 3, 0, { 10, 20, 30, 255 } } },
          nullptr },
        { "transparent glyph blends with what is there", 3, 1,
          [](zell_bitmap &b) {
              zell_bitmap glyph = coverage_glyph({ 255, 0, 128 });
              // Here the destination takes the background's place. Coverage 128 over 10, 20, 30
              // gives 127.5 + 5, 127.5 + 10 and 127.5 + 15, truncated to 132, 137, 142. Coverage 0
              // leaves the pixel as it was.
              b.DrawTextGlyphTransparent(&glyph, 0, 0, { 255, 255, 255 });
          },
          {},
          { { 0, 0, { 254, 254, 254, 255 } }, { 1, 0, { 10, 20, 30, 255 } }, { 2, 0, { 132, 137, 142, 255 } } },
          nullptr },
    };
}

TEST(ZellBitmap, DrawingTable)
{
    for (const drawing_case &row : drawing_cases()) {
        SCOPED_TRACE(row.name);
        // Level 1 is where the table's error messages must show up.
        skiff_log_capture log(1);
        zell_bitmap bitmap(row.width, row.height);
        bitmap.Clear(background);
        row.draw(bitmap);
        if (!row.art.empty()) {
            EXPECT_EQ(skiff_pixel_art(bitmap, legend), row.art);
        }
        for (const probe &p : row.probes)
            EXPECT_EQ(skiff_read_pixel(bitmap, p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
        // Compared exactly, so a case without a message must log nothing at all.
        EXPECT_EQ(log.text(), row.log ? row.log : "");

        // Drawing the same case again at level 0 must log nothing, error cases included.
        skiff_log_capture quiet(0);
        row.draw(bitmap);
        EXPECT_EQ(quiet.text(), "");
    }
}

TEST(ZellBitmap, TextSkipsMissingGlyphsWithoutAGap)
{
    // Glyph 'a' is 2 pixels wide and 'c' is 1; 'b' has no glyph.
    zell_bitmap wide = coverage_glyph({ 255, 255 });
    zell_bitmap narrow = coverage_glyph({ 255 });
    zell_bitmap_font font;
    font.init("test");
    font.glyph['a'] = &wide;
    font.glyph['c'] = &narrow;

    zell_bitmap bitmap(6, 1);
    bitmap.Clear(background);
    // 'b' is skipped and takes no width, so a, c, a fill columns 0–1, 2 and 3–4, and column 5
    // keeps the background. The drawn pixels read '?' because 199 is not ink.
    bitmap.DrawText(&font, "abca", 0, 0, ink, black);
    EXPECT_EQ(skiff_pixel_art(bitmap, legend), std::vector<std::string>{ "?????." });
    // 200 * 255 / 256 = 199: full coverage never quite reaches the foreground.
    for (int x = 0; x < 5; x++)
        EXPECT_EQ(skiff_read_pixel(bitmap, x, 0), (skiff_rgba{ 199, 0, 0, 255 })) << x;

    bitmap.Clear(background);
    // The expectations require this one byte to draw a fully covered pixel at x = 4 and nothing to
    // its left.
    bitmap.DrawTextTransparent(&font, "\xe3", 4, 0, ink);
    EXPECT_EQ(skiff_read_pixel(bitmap, 4, 0), (skiff_rgba{ 199, 0, 0, 255 }));
    EXPECT_EQ(skiff_read_pixel(bitmap, 3, 0), (skiff_rgba{ 10, 20, 30, 255 }));

    bitmap.Clear(background);
    // x = 7 lies past the 6-pixel width, and a null string draws nothing; neither may touch the
    // bitmap.
    bitmap.DrawText(&font, "a", 7, 0, ink, black);
    bitmap.DrawText(&font, nullptr, 0, 0, ink, black);
    EXPECT_EQ(skiff_pixel_art(bitmap, legend), std::vector<std::string>{ "......" });
}

TEST(ZellBitmap, TextExtent)
{
    // 'w' is 3×5 and 't' is 1×9; 'x', 'y' and 'z' have no glyph.
    zell_bitmap wide(3, 5);
    zell_bitmap tall(1, 9);
    zell_bitmap_font font;
    font.init("test");
    font.glyph['w'] = &wide;
    font.glyph['t'] = &tall;
    zell_bitmap bitmap(1, 1);

    struct {
        const char *text;
        int width;
        int height;
    } rows[] = {
        { "", 0, 0 },
        { "xyz", 0, 0 },
        { "wt", 4, 9 },
        { "tw", 4, 5 },
        { "twx", 4, 5 },
        { "www", 9, 5 },
    };
    for (auto &row : rows) {
        int width = -1;
        int height = -1;
        // Widths add up over the glyphs present, and missing ones count for nothing. The height
        // comes from the last glyph present, not the tallest: 'wt' is 4×9 while 'tw' and 'twx' are
        // 4×5.
        bitmap.GetTextExtent(&font, row.text, &width, &height);
        EXPECT_EQ(width, row.width) << row.text;
        EXPECT_EQ(height, row.height) << row.text;
    }

    // A null string must leave both outputs as they were.
    int width = -7;
    int height = -7;
    bitmap.GetTextExtent(&font, nullptr, &width, &height);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
}

TEST(ZellBitmap, Constructors)
{
    // With no size given the bitmap is 16×16 at 32 bits, and every pixel is opaque.
    zell_bitmap plain;
    EXPECT_EQ(plain.GetWidth(), 16);
    EXPECT_EQ(plain.GetHeight(), 16);
    EXPECT_EQ(plain.GetDepth(), 32);
    for (const skiff_rgba &p : skiff_read_pixels(plain))
        ASSERT_EQ(p.alpha, 255);

    zell_bitmap sized(7, 3);
    EXPECT_EQ(sized.GetWidth(), 7);
    EXPECT_EQ(sized.GetHeight(), 3);
    std::vector<skiff_rgba> pixels = skiff_read_pixels(sized);
    ASSERT_EQ(pixels.size(), 21u);
    for (const skiff_rgba &p : pixels)
        ASSERT_EQ(p.alpha, 255);

    zell_bitmap from_image = image_row({ { 1, 2, 3, 4 }, { 5, 6, 7, 8 } });
    // The image's alpha of 8 carries into the bitmap.
    EXPECT_EQ(skiff_read_pixel(from_image, 1, 0), (skiff_rgba{ 5, 6, 7, 8 }));

    // Level 2, so the source-failure message can be seen.
    skiff_log_capture log(2);
    // An empty wxImage gives a bitmap that is not OK; drawing from it must log and change nothing.
    zell_bitmap undecoded{ wxImage() };
    EXPECT_FALSE(undecoded.IsOk());
    sized.DrawBitmapUseAlpha(&undecoded, 0, 0);
    EXPECT_EQ(log.text(), "Error in zell_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n");

    // A zell_bitmap copy shares the pixels; one made from a wxBitmap does not.
    zell_bitmap shared = from_image;
    zell_bitmap independent(static_cast<const wxBitmap &>(from_image));
    from_image.SetPixel(0, 0, 90, 91, 92);
    // SetPixel changes the colour but keeps the alpha of 4.
    EXPECT_EQ(skiff_read_pixel(shared, 0, 0), (skiff_rgba{ 90, 91, 92, 4 }));
    EXPECT_EQ(skiff_read_pixel(independent, 0, 0), (skiff_rgba{ 1, 2, 3, 4 }));
    EXPECT_EQ(skiff_read_pixel(independent, 1, 0), (skiff_rgba{ 5, 6, 7, 8 }));
}

TEST(ZellBitmap, ClearAndClearAlpha)
{
    zell_bitmap bitmap = image_row({ { 1, 2, 3, 0 }, { 4, 5, 6, 77 } });
    // Every pixel becomes opaque and keeps its colour.
    bitmap.ClearAlpha();
    EXPECT_EQ(skiff_read_pixel(bitmap, 0, 0), (skiff_rgba{ 1, 2, 3, 255 }));
    EXPECT_EQ(skiff_read_pixel(bitmap, 1, 0), (skiff_rgba{ 4, 5, 6, 255 }));

    bitmap = image_row({ { 1, 2, 3, 0 }, { 4, 5, 6, 77 } });
    // Components keep only their low 8 bits rather than being clamped: 0x1ff gives 255, and −1
    // gives 255 where clamping would give 0. Clear also sets alpha to 255.
    bitmap.Clear({ 0x1ff, -1, 40 });
    EXPECT_EQ(skiff_read_pixel(bitmap, 0, 0), (skiff_rgba{ 255, 255, 40, 255 }));
    EXPECT_EQ(skiff_read_pixel(bitmap, 1, 0), (skiff_rgba{ 255, 255, 40, 255 }));
}

TEST(ZellBitmap, SetPixelOutsideIsIgnored)
{
    zell_bitmap bitmap(3, 2);
    bitmap.Clear(background);
    // Each point lies one step outside the 3×2 bitmap on one side; none may draw.
    for (auto xy : { std::pair<int, int>{ -1, 0 }, { 0, -1 }, { 3, 0 }, { 0, 2 } })
        bitmap.SetPixel(xy.first, xy.second, ink);
    bitmap.SetPixel(2, 1, ink);
    EXPECT_EQ(skiff_pixel_art(bitmap, legend), (std::vector<std::string>{ "...", "..#" }));
}

// Routines that can't get at the pixels say so and draw nothing. A bitmap
// made from an image without alpha has no 32-bit pixel access.
TEST(ZellBitmap, PixelAccessFailures)
{
    zell_bitmap good(2, 2);
    // Has alpha, so it serves as the working source in the rows that test a failing destination.
    zell_bitmap glyph = coverage_glyph({ 255 });
    struct {
        std::function<void(zell_bitmap &, zell_bitmap &)> draw;
        const char *message;
    } rows[] = {
        { [](zell_bitmap &d, zell_bitmap &) { d.Clear(ink); },
          "Error in zell_bitmap::Clear(), pixel data failed?\n" },
        { [](zell_bitmap &d, zell_bitmap &) { d.ClearAlpha(); },
          "Error in zell_bitmap::ClearAlpha(), pixel data failed?\n" },
        { [](zell_bitmap &d, zell_bitmap &) { d.DrawFilledCircle(1, 1, 1, ink); },
          "Error in zell_bitmap::DrawFilledCircle(), pixel data failed?\n" },
        { [](zell_bitmap &d, zell_bitmap &) { d.DrawFilledRectangle(0, 0, 1, 1, ink); },
          "Error in zell_bitmap::DrawFilledRectangle(), pixel data failed?\n" },
        { [](zell_bitmap &d, zell_bitmap &) { d.DrawXGradientRectangle(0, 0, 1, 1, ink, fill); },
          "Error in zell_bitmap::DrawXGradientRectangle(), pixel data failed?\n" },
        { [](zell_bitmap &d, zell_bitmap &) { d.DrawYGradientRectangle(0, 0, 1, 1, ink, fill); },
          "Error in zell_bitmap::DrawYGradientRectangle(), pixel data failed?\n" },
        { [&](zell_bitmap &d, zell_bitmap &) { d.DrawBitmapIgnoreAlpha(&good, 0, 0); },
          "Error in zell_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n" },
        { [](zell_bitmap &, zell_bitmap &s) { zell_bitmap d(2, 2); d.DrawBitmapIgnoreAlpha(&s, 0, 0); },
          "Error in zell_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n" },
        { [&](zell_bitmap &d, zell_bitmap &) { d.DrawBitmapUseAlpha(&good, 0, 0); },
          "Error in zell_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n" },
        { [](zell_bitmap &, zell_bitmap &s) { zell_bitmap d(2, 2); d.DrawBitmapUseAlpha(&s, 0, 0); },
          "Error in zell_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n" },
        { [&](zell_bitmap &d, zell_bitmap &) { d.DrawTextGlyph(&glyph, 0, 0, ink, fill); },
          "Error in zell_bitmap::DrawTextGlyph(), pixel data dest failed?\n" },
        { [](zell_bitmap &, zell_bitmap &s) { zell_bitmap d(2, 2); d.DrawTextGlyph(&s, 0, 0, ink, fill); },
          "Error in zell_bitmap::DrawTextGlyph(), pixel data src failed?\n" },
        { [&](zell_bitmap &d, zell_bitmap &) { d.DrawTextGlyphTransparent(&glyph, 0, 0, ink); },
          "Error in zell_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n" },
        { [](zell_bitmap &, zell_bitmap &s) { zell_bitmap d(2, 2); d.DrawTextGlyphTransparent(&s, 0, 0, ink); },
          "Error in zell_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n" },
    };
    for (auto &row : rows) {
        // A fresh image for each row, without alpha, so no row sees what an earlier one did.
        // wxImage starts black, so only red at (0,0) is 9.
        wxImage opaque(2, 2);
        opaque.SetRGB(0, 0, 9, 9, 9);
        zell_bitmap no_alpha(opaque);
        skiff_log_capture log(2);
        // The bitmap is passed as both destination and source. Rows that test the source draw into
        // a working 2×2 bitmap of their own.
        row.draw(no_alpha, no_alpha);
        EXPECT_EQ(log.text(), row.message);
        wxImage after = no_alpha.ConvertToImage();
        // The sum must be 9: red at (0,0) as set and green at (1,1) as the image left it.
        EXPECT_EQ(after.GetRed(0, 0) + after.GetGreen(1, 1), 9 + 0) << row.message;

        // At level 1 these messages must not appear.
        skiff_log_capture quiet(1);
        row.draw(no_alpha, no_alpha);
        EXPECT_EQ(quiet.text(), "") << row.message;
    }
}

TEST(ZellBitmap, NullArgumentsAreRefused)
{
    // Each refused call must log one line at level 1, in call order, and return.
    skiff_log_capture log(1);
    zell_bitmap bitmap(2, 2);
    bitmap.DrawBitmapUseAlpha(nullptr, 0, 0);
    bitmap.DrawBitmapIgnoreAlpha(nullptr, 0, 0);
    bitmap.DrawTextGlyph(nullptr, 0, 0, ink, fill);
    bitmap.DrawTextGlyphTransparent(nullptr, 0, 0, ink);
    bitmap.DrawText(nullptr, "a", 0, 0, ink, fill);
    bitmap.DrawPolygon(3, nullptr, 0, 0, ink, fill);
    int width = 0;
    // width is passed for both outputs; only the log is checked.
    bitmap.GetTextExtent(nullptr, "a", &width, &width);
    EXPECT_EQ(log.text(), "Error in zell_bitmap::DrawBitmapUseAlpha(), NULL source bitmap.\n"
                          "Error in zell_bitmap::DrawBitmapIgnoreAlpha(), NULL source bitmap.\n"
                          "Error in zell_bitmap::DrawTextGlyph(), NULL glyph.\n"
                          "Error in zell_bitmap::DrawTextGlyphTransparent(), NULL glyph.\n"
                          "Error in zell_bitmap::DrawText(), NULL font.\n"
                          "Error in zell_bitmap::DrawPolygon(), NULL points.\n"
                          "Error in zell_bitmap::GetTextExtent(), NULL font.\n");
}

} // namespace
