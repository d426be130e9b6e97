#ifndef SKIFF_PIXELS_H
#define SKIFF_PIXELS_H

// Reading a 32-bit bitmap back in tests: single pixels and whole pictures as
// rows of characters, one character per pixel from a legend of colours.

#include <string>
#include <vector>

#include <wx/rawbmp.h>

#include "zell_bitmap.h"

struct skiff_rgba {
    int red;
    int green;
    int blue;
    int alpha;

    bool operator==(const skiff_rgba &other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
};

inline std::ostream &operator<<(std::ostream &out, const skiff_rgba &pixel)
{
    return out << "(" << pixel.red << ", " << pixel.green << ", " << pixel.blue << ", " << pixel.alpha << ")";
}

// Every pixel of the bitmap, row by row; empty when the pixels can't be read.
inline std::vector<skiff_rgba> skiff_read_pixels(wxBitmap &bitmap)
{
    std::vector<skiff_rgba> pixels;
    wxAlphaPixelData data(bitmap);
    if (!data)
        return pixels;
    wxAlphaPixelData::Iterator row(data);
    for (int y = 0; y < data.GetHeight(); y++) {
        wxAlphaPixelData::Iterator p = row;
        for (int x = 0; x < data.GetWidth(); x++, ++p)
            pixels.push_back({ p.Red(), p.Green(), p.Blue(), p.Alpha() });
        row.OffsetY(data, 1);
    }
    return pixels;
}

inline skiff_rgba skiff_read_pixel(wxBitmap &bitmap, int x, int y)
{
    std::vector<skiff_rgba> pixels = skiff_read_pixels(bitmap);
    if (pixels.empty())
        return { -1, -1, -1, -1 };
    return pixels[(size_t)y * bitmap.GetWidth() + x];
}

struct skiff_legend_entry {
    char symbol;
    zell_rgb colour;
};

// One string per row; an opaque pixel of a legend colour shows as its symbol,
// anything else (another colour, or alpha other than 255) as '?'.
inline std::vector<std::string> skiff_pixel_art(wxBitmap &bitmap, const std::vector<skiff_legend_entry> &legend)
{
    std::vector<skiff_rgba> pixels = skiff_read_pixels(bitmap);
    std::vector<std::string> rows;
    if (pixels.empty())
        return rows;
    for (int y = 0; y < bitmap.GetHeight(); y++) {
        std::string row;
        for (int x = 0; x < bitmap.GetWidth(); x++) {
            const skiff_rgba &p = pixels[(size_t)y * bitmap.GetWidth() + x];
            char symbol = '?';
            for (const skiff_legend_entry &entry : legend) {
                if (p == skiff_rgba{ entry.colour.red, entry.colour.green, entry.colour.blue, 255 })
                    symbol = entry.symbol;
            }
            row += symbol;
        }
        rows.push_back(row);
    }
    return rows;
}

#endif
