/*
 * Draws in software on 32-bit bitmaps: fills, lines, gradients, circles, scan-line polygons,
 * bitmap copies and bitmap-font text. Each routine opens a pixel_access for raw byte access for
 * its own duration, clips its work to the bitmap's size and writes red, green and blue bytes
 * directly; only Clear, ClearAlpha and DrawBitmapIgnoreAlpha write alpha. Lines and polygons go
 * through SetPixel, which clips each pixel on its own. Two-bitmap routines share blit, which clips
 * the placement and reads through a snapshot when source and destination share pixels. When the
 * pixels can't be reached, a routine logs by debug level and draws nothing.
 */
#include "zell_bitmap.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <utility>
#include <vector>

#include <wx/rawbmp.h>

#include "zell_debug_log.h"

// Every routine indexes pixel bytes 0 to 3 as red, green, blue and alpha, so the build stops if
// the toolkit's layout differs.
static_assert(wxAlphaPixelFormat::RED == 0 && wxAlphaPixelFormat::GREEN == 1 &&
                  wxAlphaPixelFormat::BLUE == 2 && wxAlphaPixelFormat::ALPHA == 3 &&
                  wxAlphaPixelFormat::SizePixel == 4,
              "the drawing routines expect red, green, blue, alpha bytes");

namespace {

// Raw 32-bit access to one bitmap's pixels for the length of one routine;
// the toolkit's access is released when this goes out of scope.
class pixel_access {
public:
    // base stays null, and ok() false, when the bitmap is invalid or raw access is refused;
    // callers test ok() before any pixel().
    explicit pixel_access(wxBitmap &bitmap)
    {
        if (!bitmap.IsOk())
            return;
        data.emplace(bitmap);
        if (!*data) {
            data.reset();
            return;
        }
        base = data->GetPixels().m_ptr;
        stride = data->GetRowStride();
        width = data->GetWidth();
        height = data->GetHeight();
    }

    bool ok() const { return base != nullptr; }
    // No bounds check, so callers clip first; the ptrdiff_t casts keep y * stride from overflowing
    // int on large bitmaps.
    unsigned char *pixel(int x, int y) const { return base + (ptrdiff_t)y * stride + (ptrdiff_t)x * 4; }

    int width = 0;
    int height = 0;

private:
    // Optional, so the raw data object exists only for a valid bitmap and is destroyed, ending raw
    // access, with this object.
    std::optional<wxAlphaPixelData> data;
    unsigned char *base = nullptr;
    int stride = 0;
};

// The part of a source placed at (x, y) that lies inside the destination.
struct blit_region {
    int source_x;
    int source_y;
    int dest_x;
    int dest_y;
    int width;
    int height;
};

// Works in 64 bits so that x plus a width can't overflow. E.g. a 10×10 source at (-3, 5) on an 8×8
// destination gives source (3, 0), destination (0, 5), 7 wide and 3 high.
int clip_blit(const pixel_access &dest, const pixel_access &source, int x, int y, blit_region *region)
{
    int64_t skip_x = x < 0 ? -(int64_t)x : 0;
    int64_t skip_y = y < 0 ? -(int64_t)y : 0;
    int64_t dest_x = x < 0 ? 0 : x;
    int64_t dest_y = y < 0 ? 0 : y;
    int64_t width = source.width - skip_x;
    int64_t height = source.height - skip_y;
    if (width > dest.width - dest_x)
        width = dest.width - dest_x;
    if (height > dest.height - dest_y)
        height = dest.height - dest_y;
    if (width <= 0 || height <= 0)
        return 0;
    region->source_x = (int)skip_x;
    region->source_y = (int)skip_y;
    region->dest_x = (int)dest_x;
    region->dest_y = (int)dest_y;
    region->width = (int)width;
    region->height = (int)height;
    return 1;
}

void report_access_failed(const char *routine, const char *which)
{
    // Access failures are printed only from debug level 2 up, null arguments from level 1 up.
    if (debug_level > 1)
        zell_debug_printf("Error in zell_bitmap::%s(), pixel data %sfailed?\n", routine, which);
}

void report_null(const char *routine, const char *what)
{
    if (debug_level > 0)
        zell_debug_printf("Error in zell_bitmap::%s(), NULL %s.\n", routine, what);
}

// The alpha byte is left as it was; each value keeps only its low 8 bits through the cast.
void store_rgb(unsigned char *pixel, int red, int green, int blue)
{
    pixel[0] = (unsigned char)red;
    pixel[1] = (unsigned char)green;
    pixel[2] = (unsigned char)blue;
}

// Packs the visible rows tightly, width × 4 bytes each, so row r of the snapshot starts at r ×
// row_bytes.
std::vector<unsigned char> copy_region(const pixel_access &source, const blit_region &region)
{
    size_t row_bytes = (size_t)region.width * 4;
    std::vector<unsigned char> copy(row_bytes * region.height);
    for (int row = 0; row < region.height; row++)
        memcpy(&copy[row * row_bytes], source.pixel(region.source_x, region.source_y + row), row_bytes);
    return copy;
}

// Copies a source onto the destination through `combine(dest, source)` per
// visible pixel, with the failure reports every two-bitmap routine shares.
template <typename combine_pixel>
void blit(wxBitmap &dest_bitmap, wxBitmap &source_bitmap, int x, int y, const char *routine,
          combine_pixel combine)
{
    pixel_access dest(dest_bitmap);
    if (!dest.ok()) {
        report_access_failed(routine, "dest ");
        return;
    }
    pixel_access source(source_bitmap);
    if (!source.ok()) {
        report_access_failed(routine, "src ");
        return;
    }
    blit_region region;
    if (!clip_blit(dest, source, x, y, &region))
        return;
    // A source sharing the destination's pixels (the bitmap itself, or a copy
    // of it) is read from a snapshot, or pixels already written would be read
    // again as source.
    std::vector<unsigned char> snapshot;
    // Sharing is judged by the address of pixel (0, 0): equal addresses mean both accesses reach
    // the same buffer.
    if (source.pixel(0, 0) == dest.pixel(0, 0))
        snapshot = copy_region(source, region);
    size_t row_bytes = (size_t)region.width * 4;
    for (int row = 0; row < region.height; row++) {
        unsigned char *to = dest.pixel(region.dest_x, region.dest_y + row);
        const unsigned char *from = snapshot.empty() ? source.pixel(region.source_x, region.source_y + row)
                                                     : &snapshot[row * row_bytes];
        // combine gets one 4-byte destination pixel and one 4-byte source pixel, and may read the
        // destination, as the transparent glyph does.
        for (int column = 0; column < region.width; column++, to += 4, from += 4)
            combine(to, from);
    }
}

// The rectangle routines take corners in any order; this makes *low <= *high.
void order(int *low, int *high)
{
    if (*low <= *high)
        return;
    int swap = *low;
    *low = *high;
    *high = swap;
}

int step_towards(int from, int to)
{
    if (to > from)
        return 1;
    return to < from ? -1 : 0;
}

int clip_low(int value)
{
    return value < 0 ? 0 : value;
}

int clip_high(int value, int size)
{
    // Clamps to the last index, size - 1, because rectangle corners are inclusive.
    return value >= size ? size - 1 : value;
}

// A colour running in 8.8 fixed point: it starts at `from` and each step adds
// (to - from) * 256 / divisor per channel, truncating toward zero.
struct colour_ramp {
    int64_t value[3];
    int64_t step[3];

    // Every caller passes a divisor of at least 1: the extent plus 2 for rectangles, the pixel
    // count for lines.
    colour_ramp(zell_rgb from, zell_rgb to, int64_t divisor)
    {
        const int start[3] = { from.red, from.green, from.blue };
        const int end[3] = { to.red, to.green, to.blue };
        for (int c = 0; c < 3; c++) {
            value[c] = (int64_t)start[c] * 256;
            // Truncating division: 0 to 255 over divisor 4 gives 65280 / 4 = 16320 per step, so
            // after 4 steps value is 65280 and colour() gives 255.
            step[c] = ((int64_t)end[c] * 256 - value[c]) / divisor;
        }
    }

    void advance()
    {
        for (int c = 0; c < 3; c++)
            value[c] += step[c];
    }

    zell_rgb colour() const { return { (int)(value[0] >> 8), (int)(value[1] >> 8), (int)(value[2] >> 8) }; }
};

struct pixel_area {
    int x;
    int y;
    int width;
    int height;
};

// The visible part of a rectangle with ordered corners; 0 when none is.
int clip_rectangle(const pixel_access &pixels, int x1, int y1, int x2, int y2, pixel_area *area)
{
    // Rejects a rectangle wholly off the bitmap, then clamps each corner; width and height count
    // both corners, so (2, 2) to (4, 3) is 3 wide and 2 high.
    if (x2 < 0 || y2 < 0 || x1 >= pixels.width || y1 >= pixels.height)
        return 0;
    area->x = clip_low(x1);
    area->y = clip_low(y1);
    area->width = clip_high(x2, pixels.width) - area->x + 1;
    area->height = clip_high(y2, pixels.height) - area->y + 1;
    return 1;
}

// Clips nothing: the caller must pass an area that lies inside the bitmap.
void fill_area(const pixel_access &pixels, int x, int y, int width, int height, zell_rgb colour)
{
    for (int row = y; row < y + height; row++) {
        unsigned char *pixel = pixels.pixel(x, row);
        for (int column = 0; column < width; column++, pixel += 4)
            store_rgb(pixel, colour.red, colour.green, colour.blue);
    }
}

// Both gradient rectangles: the ramp's divisor is the unclipped extent plus
// two, and it starts at the first visible column (or row), adding its step
// before each one is filled.
void fill_gradient_rectangle(wxBitmap &bitmap, int x1, int y1, int x2, int y2, zell_rgb from, zell_rgb to,
                             int along_x, const char *routine)
{
    order(&x1, &x2);
    order(&y1, &y2);
    pixel_access pixels(bitmap);
    if (!pixels.ok()) {
        report_access_failed(routine, "");
        return;
    }
    pixel_area area;
    if (!clip_rectangle(pixels, x1, y1, x2, y2, &area))
        return;
    // E.g. columns 0 to 1 going from 0 to 255 give divisor 3 and step 21760, so the columns get 85
    // and 170: neither end colour itself is drawn.
    colour_ramp ramp(from, to, along_x ? (int64_t)x2 - x1 + 2 : (int64_t)y2 - y1 + 2);
    int steps = along_x ? area.width : area.height;
    for (int i = 0; i < steps; i++) {
        ramp.advance();
        if (along_x)
            fill_area(pixels, area.x + i, area.y, 1, area.height, ramp.colour());
        else
            fill_area(pixels, area.x, area.y + i, area.width, 1, ramp.colour());
    }
}

} // namespace

// The new bitmap is made opaque by setting every alpha byte to 255.
zell_bitmap::zell_bitmap() : wxBitmap(16, 16, 32)
{
    ClearAlpha();
}

zell_bitmap::zell_bitmap(int width, int height) : wxBitmap(width, height, 32)
{
    ClearAlpha();
}

// An image that failed to decode gives an empty bitmap, which every routine
// refuses with its pixel access message, instead of a toolkit assertion.
zell_bitmap::zell_bitmap(const wxImage &image)
{
    // An invalid image leaves the bitmap default-constructed, so IsOk() is false.
    if (image.IsOk())
        wxBitmap::operator=(wxBitmap(image));
}

zell_bitmap::zell_bitmap(const wxBitmap &source)
{
    // GetSubBitmap of the whole area gives the new bitmap pixels of its own, where plain
    // assignment of a wxBitmap shares them by reference count.
    if (source.IsOk())
        wxBitmap::operator=(source.GetSubBitmap(wxRect(0, 0, source.GetWidth(), source.GetHeight())));
}

void zell_bitmap::Clear(zell_rgb colour)
{
    pixel_access pixels(*this);
    if (!pixels.ok()) {
        report_access_failed("Clear", "");
        return;
    }
    // Alpha is forced to 255; the pixel is packed once as a 32-bit word and copied whole, so its
    // bytes keep the order of bytes[].
    unsigned char bytes[4] = { (unsigned char)colour.red, (unsigned char)colour.green,
                               (unsigned char)colour.blue, 255 };
    uint32_t word;
    memcpy(&word, bytes, sizeof(word));
    for (int y = 0; y < pixels.height; y++) {
        unsigned char *row = pixels.pixel(0, y);
        for (int x = 0; x < pixels.width; x++)
            memcpy(row + x * 4, &word, sizeof(word));
    }
}

void zell_bitmap::ClearAlpha()
{
    pixel_access pixels(*this);
    if (!pixels.ok()) {
        report_access_failed("ClearAlpha", "");
        return;
    }
    for (int y = 0; y < pixels.height; y++) {
        unsigned char *row = pixels.pixel(0, y);
        for (int x = 0; x < pixels.width; x++)
            row[x * 4 + 3] = 255;
    }
}

void zell_bitmap::SetPixel(int x, int y, zell_rgb colour)
{
    SetPixel(x, y, colour.red, colour.green, colour.blue);
}

void zell_bitmap::SetPixel(int x, int y, int red, int green, int blue)
{
    // Pixels off the bitmap are ignored without a message, so lines and polygons may run past its
    // edges; each call opens its own pixel access.
    if (x < 0 || y < 0)
        return;
    pixel_access pixels(*this);
    if (!pixels.ok() || x >= pixels.width || y >= pixels.height)
        return;
    store_rgb(pixels.pixel(x, y), red, green, blue);
}

// One pass of the integer line along its major axis, from the end with the
// lower major coordinate; the minor one steps when the error goes below 0.
static void draw_line_along(zell_bitmap &bitmap, int major1, int minor1, int major2, int minor2, int x_major,
                            zell_rgb colour)
{
    // Starting at the lower major coordinate makes a line and its reverse draw the same pixels.
    if (major1 > major2) {
        std::swap(major1, major2);
        std::swap(minor1, minor2);
    }
    int major_extent = major2 - major1;
    int minor_extent = abs(minor2 - minor1);
    int minor_step = step_towards(minor1, minor2);
    // Starting at half the major extent puts the minor step mid-run: (0, 0) to (4, 1) plots (0,
    // 0), (1, 0), (2, 0), (3, 1), (4, 1).
    int error = major_extent / 2;
    for (int major = major1, minor = minor1; major <= major2; major++) {
        if (x_major)
            bitmap.SetPixel(major, minor, colour);
        else
            bitmap.SetPixel(minor, major, colour);
        error -= minor_extent;
        if (error < 0) {
            minor += minor_step;
            error += major_extent;
        }
    }
}

void zell_bitmap::DrawLine(int x1, int y1, int x2, int y2, zell_rgb colour)
{
    if (x1 == x2 && y1 == y2) {
        SetPixel(x1, y1, colour);
        return;
    }
    // Equal extents, a 45-degree line, take the y-major pass.
    if (abs(y1 - y2) < abs(x1 - x2))
        draw_line_along(*this, x1, y1, x2, y2, 1, colour);
    else
        draw_line_along(*this, y1, x1, y2, x2, 0, colour);
}

// Walks from (x1, y1) towards (x2, y2) without swapping ends, so the ramp always starts at the
// first end.
void zell_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, zell_rgb start, zell_rgb end)
{
    int dx = abs(x1 - x2);
    int dy = abs(y1 - y2);
    int x_major = dy < dx;
    int major_extent = x_major ? dx : dy;
    int minor_extent = x_major ? dy : dx;
    int x_step = step_towards(x1, x2);
    int y_step = step_towards(y1, y2);
    // The divisor is the pixel count, so the last pixel falls short of end: 0 to 255 over 5 pixels
    // gives 0, 51, 102, 153, 204.
    colour_ramp ramp(start, end, (int64_t)major_extent + 1);
    // The minor step comes when error reaches 0, so these pixels can differ from DrawLine's: (0,
    // 0) to (4, 1) gives (0, 0), (1, 0), (2, 1), (3, 1), (4, 1).
    int error = -(major_extent / 2);
    int x = x1;
    int y = y1;
    for (int i = 0; i <= major_extent; i++) {
        SetPixel(x, y, ramp.colour());
        ramp.advance();
        error += minor_extent;
        if (error >= 0) {
            if (x_major)
                y += y_step;
            else
                x += x_step;
            error -= major_extent;
        }
        if (x_major)
            x += x_step;
        else
            y += y_step;
    }
}

void zell_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, zell_rgb colour)
{
    order(&x1, &x2);
    order(&y1, &y2);
    pixel_access pixels(*this);
    if (!pixels.ok()) {
        report_access_failed("DrawFilledRectangle", "");
        return;
    }
    pixel_area area;
    if (!clip_rectangle(pixels, x1, y1, x2, y2, &area))
        return;
    fill_area(pixels, area.x, area.y, area.width, area.height, colour);
}

void zell_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, zell_rgb left, zell_rgb right)
{
    fill_gradient_rectangle(*this, x1, y1, x2, y2, left, right, 1, "DrawXGradientRectangle");
}

void zell_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, zell_rgb top, zell_rgb bottom)
{
    fill_gradient_rectangle(*this, x1, y1, x2, y2, top, bottom, 0, "DrawYGradientRectangle");
}

void zell_bitmap::DrawFilledCircle(int centre_x, int centre_y, int radius, zell_rgb colour)
{
    // A negative radius is drawn as radius 0, a single pixel.
    if (radius < 0)
        radius = 0;
    pixel_access pixels(*this);
    if (!pixels.ok()) {
        report_access_failed("DrawFilledCircle", "");
        return;
    }
    // 64-bit, so centre ± radius can't overflow; rows off the bitmap are clipped away before the
    // loop.
    int64_t top = (int64_t)centre_y - radius;
    int64_t bottom = (int64_t)centre_y + radius;
    if (top >= pixels.height || bottom < 0)
        return;
    int first = top < 0 ? 0 : (int)top;
    int last = bottom >= pixels.height ? pixels.height - 1 : (int)bottom;
    // radius * (radius + 1) makes the outline follow a circle of radius r + 1/2.
    int64_t outer = (int64_t)radius * (radius + 1);
    for (int y = first; y <= last; y++) {
        int64_t dy = (int64_t)y - centre_y;
        int64_t q = outer - dy * dy;
        if (q < 0)
            q = 0;
        // Half-width per row, truncated: radius 2 gives outer 6, so rows at dy 0, ±1 and ±2 get
        // half-widths 2, 2 and 1 (square roots of 6, 5 and 2).
        int64_t half = (int64_t)sqrtf((float)q);
        int64_t left = centre_x - half;
        int64_t right = centre_x + half;
        if (right < 0 || left >= pixels.width)
            continue;
        int from = left < 0 ? 0 : (int)left;
        int to = right >= pixels.width ? pixels.width - 1 : (int)right;
        fill_area(pixels, from, y, to - from + 1, 1, colour);
    }
}

namespace {

// One non-horizontal side: its rows from top_y to bottom_y, x on the current row, x added per row
// in slope; flag is 0 until the scan has met the edge's top row.
struct polygon_edge {
    int top_y;
    int bottom_y;
    int flag;
    double x;
    double slope;
};

// Stable exchange sort by current x: passes from the end towards the front.
void sort_edges(polygon_edge *edges, int count)
{
    // Stops after the first pass that swaps nothing, so an already sorted list costs one pass.
    for (int pass = 0; pass < count - 1; pass++) {
        int swapped = 0;
        for (int i = count - 1; i > pass; i--) {
            if (edges[i].x >= edges[i - 1].x)
                continue;
            polygon_edge swap = edges[i];
            edges[i] = edges[i - 1];
            edges[i - 1] = swap;
            swapped = 1;
        }
        if (!swapped)
            return;
    }
}

} // namespace

void zell_bitmap::DrawPolygon(int count, const int *points, int x_offset, int y_offset,
                              zell_rgb outline, zell_rgb fill)
{
    // Fewer than 3 points, or more than the fixed edge array holds, is refused before points is
    // read.
    if (count < 3) {
        if (debug_level > 0)
            zell_debug_printf("Error in zell_bitmap::DrawPolygon(), only got %d points, need a minimum of 3.\n",
                              count);
        return;
    }
    if (count > ZELL_BITMAP_MAX_POLYGON_POINTS) {
        if (debug_level > 0)
            zell_debug_printf("Error in zell_bitmap::DrawPolygon(), got %d points, max is %d.\n", count,
                              ZELL_BITMAP_MAX_POLYGON_POINTS);
        return;
    }
    if (!points) {
        report_null("DrawPolygon", "points");
        return;
    }

    // A polygon gives at most one edge per side, so bounding count bounds the array.
    polygon_edge edges[ZELL_BITMAP_MAX_POLYGON_POINTS];
    int edge_count = 0;
    int first_y = 0;
    int last_y = 0;
    for (int i = 0; i < count; i++) {
        // Side i runs from point i - 1 to point i; side 0 closes the polygon from the last point
        // to the first.
        int previous = i == 0 ? count - 1 : i - 1;
        int ax = points[previous * 2] + x_offset;
        int ay = points[previous * 2 + 1] + y_offset;
        int bx = points[i * 2] + x_offset;
        int by = points[i * 2 + 1] + y_offset;
        // A horizontal side adds no edge; the outline pass still draws it.
        if (ay == by)
            continue;
        // Each edge is stored top end first, so x starts at its top and moves by slope for each
        // row down.
        if (ay > by) {
            int swap_x = ax;
            int swap_y = ay;
            ax = bx;
            ay = by;
            bx = swap_x;
            by = swap_y;
        }
        polygon_edge &edge = edges[edge_count];
        edge.top_y = ay;
        edge.bottom_y = by;
        edge.flag = 0;
        edge.x = ax;
        edge.slope = (double)(bx - ax) / (double)(by - ay);
        // first_y and last_y bound the rows of all edges, and so the scan.
        if (edge_count == 0 || ay < first_y)
            first_y = ay;
        if (edge_count == 0 || by > last_y)
            last_y = by;
        edge_count++;
    }

    sort_edges(edges, edge_count);
    // Each row pairs the reached edges in x order and fills between each pair; then edges ending
    // on this row are dropped and the rest advance.
    for (int y = first_y; edge_count > 0 && y <= last_y; y++) {
        int i = 0;
        while (i < edge_count) {
            polygon_edge &open = edges[i++];
            if (open.top_y > y)
                continue;
            if (open.flag == 0) {
                open.flag = 1;
                continue;
            }
            // An edge just reached joins from the next scan line on.
            while (i < edge_count && (edges[i].top_y > y || edges[i].flag == 0)) {
                if (edges[i].top_y <= y)
                    edges[i].flag = 1;
                i++;
            }
            // A reached edge with no partner left on this row fills nothing.
            if (i == edge_count)
                break;
            // Span ends are truncated toward zero from the edges' x, not rounded.
            DrawLine((int)open.x, y, (int)edges[i].x, y, fill);
            i++;
        }

        int live = 0;
        for (int e = 0; e < edge_count; e++) {
            // An edge takes part in its bottom row's fill and is dropped after it.
            if (edges[e].bottom_y <= y)
                continue;
            edges[live] = edges[e];
            // Only edges whose top has been passed move down a row; the others keep their top and
            // starting x.
            if (edges[live].top_y <= y) {
                edges[live].top_y = y + 1;
                edges[live].x += edges[live].slope;
            }
            live++;
        }
        edge_count = live;
        // x values moved by differing slopes, so the order is restored before the next row is
        // paired.
        sort_edges(edges, edge_count);
    }

    // The outline goes over the fill, the last side closing from the last point back to the first.
    for (int i = 0; i < count; i++) {
        int previous = i == 0 ? count - 1 : i - 1;
        DrawLine(points[previous * 2] + x_offset, points[previous * 2 + 1] + y_offset,
                 points[i * 2] + x_offset, points[i * 2 + 1] + y_offset, outline);
    }
}

void zell_bitmap::DrawBitmapIgnoreAlpha(zell_bitmap *source, int x, int y)
{
    if (!source) {
        report_null("DrawBitmapIgnoreAlpha", "source bitmap");
        return;
    }
    // Copies all four bytes, alpha included.
    blit(*this, *source, x, y, "DrawBitmapIgnoreAlpha",
         [](unsigned char *to, const unsigned char *from) { memcpy(to, from, 4); });
}

void zell_bitmap::DrawBitmapUseAlpha(zell_bitmap *source, int x, int y)
{
    if (!source) {
        report_null("DrawBitmapUseAlpha", "source bitmap");
        return;
    }
    blit(*this, *source, x, y, "DrawBitmapUseAlpha", [](unsigned char *to, const unsigned char *from) {
        // Scales the source by its own alpha without reading the destination; >> 8 divides by 256,
        // so alpha 255 takes 255 to 254 and alpha 0 writes black.
        int alpha = from[3];
        store_rgb(to, (from[0] * alpha) >> 8, (from[1] * alpha) >> 8, (from[2] * alpha) >> 8);
    });
}

void zell_bitmap::DrawTextGlyph(zell_bitmap *glyph, int x, int y, zell_rgb foreground, zell_rgb background)
{
    if (!glyph) {
        report_null("DrawTextGlyph", "glyph");
        return;
    }
    blit(*this, *glyph, x, y, "DrawTextGlyph", [&](unsigned char *to, const unsigned char *from) {
        // Coverage is read from the glyph's green byte; 0 writes the plain background.
        int t = from[1];
        if (t == 0) {
            store_rgb(to, background.red, background.green, background.blue);
            return;
        }
        // The weights t and 255 - t add up to 255 but are divided by 256, so full coverage of
        // foreground 255 gives 254.
        store_rgb(to, (t * foreground.red + (255 - t) * background.red) / 256,
                  (t * foreground.green + (255 - t) * background.green) / 256,
                  (t * foreground.blue + (255 - t) * background.blue) / 256);
    });
}

void zell_bitmap::DrawTextGlyphTransparent(zell_bitmap *glyph, int x, int y, zell_rgb foreground)
{
    if (!glyph) {
        report_null("DrawTextGlyphTransparent", "glyph");
        return;
    }
    blit(*this, *glyph, x, y, "DrawTextGlyphTransparent", [&](unsigned char *to, const unsigned char *from) {
        int t = from[1];
        // Uncovered pixels keep the destination; the others blend towards the foreground with the
        // destination as background.
        if (t == 0)
            return;
        store_rgb(to, (t * foreground.red + (255 - t) * to[0]) / 256,
                  (t * foreground.green + (255 - t) * to[1]) / 256,
                  (t * foreground.blue + (255 - t) * to[2]) / 256);
    });
}

// Glyph after glyph from (x, y); a null background draws them transparent.
static void draw_text(zell_bitmap &bitmap, const zell_bitmap_font *font, const char *text, int x, int y,
                      zell_rgb foreground, const zell_rgb *background, const char *routine)
{
    // Stops for an invalid bitmap, null text or a start past the right or bottom edge; glyphs that
    // partly overlap are clipped by blit.
    if (!bitmap.IsOk() || bitmap.GetHeight() < y || bitmap.GetWidth() < x || !text)
        return;
    if (!font) {
        report_null(routine, "font");
        return;
    }
    for (const char *c = text; *c; c++) {
        // Characters the font has no glyph for are skipped and do not move x.
        zell_bitmap *glyph = font->find_glyph(*c);
        if (!glyph)
            continue;
        if (background)
            bitmap.DrawTextGlyph(glyph, x, y, foreground, *background);
        else
            bitmap.DrawTextGlyphTransparent(glyph, x, y, foreground);
        // The advance is the glyph's width alone, with no spacing added between glyphs.
        x += glyph->GetWidth();
    }
}

void zell_bitmap::DrawText(const zell_bitmap_font *font, const char *text, int x, int y,
                           zell_rgb foreground, zell_rgb background)
{
    draw_text(*this, font, text, x, y, foreground, &background, "DrawText");
}

void zell_bitmap::DrawTextTransparent(const zell_bitmap_font *font, const char *text, int x, int y,
                                      zell_rgb foreground)
{
    draw_text(*this, font, text, x, y, foreground, nullptr, "DrawTextTransparent");
}

void zell_bitmap::GetTextExtent(const zell_bitmap_font *font, const char *text, int *width, int *height)
{
    // Null text leaves both outputs untouched and reports nothing.
    if (!text)
        return;
    if (!font || !width || !height) {
        report_null("GetTextExtent", !font ? "font" : "extent output");
        return;
    }
    int total = 0;
    int last_height = 0;
    for (const char *c = text; *c; c++) {
        zell_bitmap *glyph = font->find_glyph(*c);
        if (!glyph)
            continue;
        total += glyph->GetWidth();
        // The height is that of the last glyph found, not the tallest; when no glyph is found both
        // outputs are 0.
        last_height = glyph->GetHeight();
    }
    *width = total;
    *height = last_height;
}
