// Paints the launcher's splash picture (480 x 300 RGBA: a skiff under sail on
// a night sea) and writes it as a PNG file and as a C++ source that embeds the
// PNG bytes in read-only data. Painting at build time keeps binary assets out
// of the source tree.
//
//   skiff_splash OUT.png OUT.cpp [ICON.png]

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// paint_scene's fixed coordinates (horizon at row 170, moon at 360, 70, dark band from row 200)
// are laid out for this size.
const int width = 480;
const int height = 300;

// Channels stay doubles in 0..1 while painting; encode_png clamps and scales them to bytes.
struct rgba {
    double r, g, b, a;
};

struct canvas {
    int w, h;
    std::vector<rgba> pixels;
    // Row-major index y * w + x with no bounds check, so callers keep x and y inside the canvas.
    rgba &at(int x, int y) { return pixels[(size_t)y * w + x]; }
};

double clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Linear blend from a at t = 0 to b at t = 1 on all four channels, t clamped first; t = 0.25 gives
// a + 0.25 * (b - a) per channel.
rgba mix(rgba a, rgba b, double t)
{
    t = clamp01(t);
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

// Cheap deterministic noise, so every build paints the same bytes.
double hash_noise(int x, int y)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Dividing by the largest 32-bit value maps the hash onto 0..1.
    return (double)(h ^ (h >> 16)) / 4294967295.0;
}

bool inside_triangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy)
{
    // Each d is the signed side of p against one edge; p counts as inside when no two signs
    // disagree, so points on an edge are inside.
    double d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by);
    double d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy);
    double d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay);
    bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Block letters on a 5 x 7 grid: enough for the title.
const char *glyph_rows(char c)
{
    // Each string is 35 characters, seven rows of five read row by row; any other character gives
    // an all-blank glyph, drawn as a space.
    switch (c) {
    case 'S': return "01111" "10000" "10000" "01110" "00001" "00001" "11110";
    case 'K': return "10001" "10010" "10100" "11000" "10100" "10010" "10001";
    case 'I': return "11111" "00100" "00100" "00100" "00100" "00100" "11111";
    case 'F': return "11111" "10000" "10000" "11110" "10000" "10000" "10000";
    default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
    }
}

void paint_title(canvas &c, const char *title, int left, int top, int cell)
{
    for (int i = 0; title[i] != '\0'; i++) {
        const char *rows = glyph_rows(title[i]);
        for (int gy = 0; gy < 7; gy++)
            for (int gx = 0; gx < 5; gx++) {
                if (rows[gy * 5 + gx] != '1')
                    continue;
                for (int y = 0; y < cell; y++)
                    for (int x = 0; x < cell; x++) {
                        // Each letter advances 6 cells, five for the glyph and one gap; with left
                        // 24 and cell 6 the fifth letter starts at 24 + 4 * 36 = 168 and ends at
                        // column 197.
                        int px = left + i * 6 * cell + gx * cell + x;
                        int py = top + gy * cell + y;
                        // Pixels off the canvas are skipped, so a title may run past an edge.
                        if (px >= 0 && px < c.w && py >= 0 && py < c.h)
                            c.at(px, py) = mix(c.at(px, py), { 0.93, 0.86, 0.62, 1 }, 0.92);
                    }
            }
    }
}

void paint_scene(canvas &c)
{
    const double horizon = 170;
    const rgba sky_top = { 0.02, 0.03, 0.10, 1 };
    const rgba sky_low = { 0.12, 0.16, 0.32, 1 };
    const rgba sea_top = { 0.05, 0.10, 0.20, 1 };
    const rgba sea_low = { 0.01, 0.03, 0.08, 1 };
    const double moon_x = 360, moon_y = 70, moon_r = 26;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            rgba p;
            if (y < horizon) {
                p = mix(sky_top, sky_low, y / horizon);
                double d = hypot(x - moon_x, y - moon_y);
                // The glow falls off with distance beyond the rim, and the (d > moon_r) factor
                // switches it off inside the disc.
                p = mix(p, { 0.35, 0.38, 0.50, 1 }, 0.35 * exp(-(d - moon_r) / 40.0) * (d > moon_r));
                if (d <= moon_r)
                    p = mix({ 0.96, 0.94, 0.82, 1 }, p, clamp01(d - moon_r + 1));
                // Stars are the rare pixels whose noise passes the threshold, kept 20 pixels clear
                // of the moon's edge.
                if (hash_noise(x, y) > 0.9975 && d > moon_r + 20)
                    p = mix(p, { 1, 1, 0.95, 1 }, 0.8);
            } else {
                p = mix(sea_top, sea_low, (y - horizon) / (c.h - horizon));
                double wave = sin(x * 0.09 + y * 0.7) * sin(y * 0.31);
                p = mix(p, { 0.20, 0.30, 0.45, 1 }, 0.18 * (wave > 0.6));
                // The reflection is a column centred on moon_x that widens 0.35 per row; at row
                // 299 its half-width is 8 + 129 * 0.35, about 53 pixels.
                double glitter = fabs(x - moon_x) < 8 + (y - horizon) * 0.35 ? 1 : 0;
                if (glitter && hash_noise(x / 3, y) > 0.55 && wave > 0.1)
                    p = mix(p, { 0.90, 0.88, 0.70, 1 }, 0.55);
            }
            c.at(x, y) = p;
        }
    const rgba hull = { 0.08, 0.05, 0.04, 1 };
    const rgba sail = { 0.85, 0.80, 0.68, 1 };
    for (int y = 90; y < 190; y++)
        for (int x = 90; x < 230; x++) {
            // Rows 166 to 182 between a left edge moving right one pixel per row and a right edge
            // moving left 0.6 per row, so the hull narrows downward.
            bool on_hull = y >= 166 && y <= 182 && x >= 110 + (y - 166) && x <= 210 - (y - 166) * 0.6;
            bool on_mast = x >= 152 && x <= 154 && y >= 96 && y < 168;
            bool on_main = inside_triangle(x, y, 156, 98, 156, 160, 204, 160);
            bool on_jib = inside_triangle(x, y, 150, 104, 150, 160, 116, 160);
            // Sails are painted first so hull and mast cover them where they overlap; the shading
            // runs from 0 at x = 116 to about 0.29 toward hull colour at x = 204.
            if (on_main || on_jib)
                c.at(x, y) = mix(sail, hull, (x - 116) / 300.0);
            if (on_hull || on_mast)
                c.at(x, y) = hull;
        }
    paint_title(c, "SKIFF", 24, 20, 6);
    // Darkened band under the status lines keeps white text readable.
    for (int y = 200; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            c.at(x, y) = mix(c.at(x, y), { 0, 0, 0, 1 }, 0.55);
}

void put_u32(std::string &out, uint32_t v)
{
    // Most significant byte first, as PNG stores its integers.
    out.push_back((char)(v >> 24));
    out.push_back((char)(v >> 16));
    out.push_back((char)(v >> 8));
    out.push_back((char)v);
}

void put_chunk(std::string &out, const char *type, const std::string &data)
{
    // The length counts only the data, while the CRC covers the four type bytes and the data, so
    // body is built once for both.
    put_u32(out, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

bool encode_png(canvas &c, std::string &png)
{
    std::string raw;
    for (int y = 0; y < c.h; y++) {
        // Each scanline starts with a filter-type byte of zero, so pixel bytes are stored
        // unfiltered; the splash gives 300 rows of 1 + 480 * 4 = 1921 bytes.
        raw.push_back('\0');
        for (int x = 0; x < c.w; x++) {
            rgba p = c.at(x, y);
            raw.push_back((char)lround(clamp01(p.r) * 255));
            raw.push_back((char)lround(clamp01(p.g) * 255));
            raw.push_back((char)lround(clamp01(p.b) * 255));
            raw.push_back((char)lround(clamp01(p.a) * 255));
        }
    }
    // compressBound sizes the buffer for the worst case; compress2 then sets packed_size to the
    // real length and the string is trimmed to it.
    uLongf packed_size = compressBound((uLong)raw.size());
    std::string packed(packed_size, '\0');
    if (compress2((Bytef *)&packed[0], &packed_size, (const Bytef *)raw.data(), (uLong)raw.size(), 9) != Z_OK)
        return false;
    packed.resize(packed_size);
    std::string header;
    put_u32(header, (uint32_t)c.w);
    put_u32(header, (uint32_t)c.h);
    // These five bytes complete the 13-byte IHDR after the two 4-byte dimensions.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    png = std::string("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    return true;
}

// The icon is the skiff cut from the splash, scaled to 128 x 128.
canvas cut_icon(canvas &splash)
{
    // Nearest-pixel sampling of the 150 x 150 square at (80, 60): icon column 127 reads splash
    // column 80 + 127 * 150 / 128 = 228 and row 127 reads row 208, both inside the splash.
    canvas icon = { 128, 128, std::vector<rgba>(128 * 128) };
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            icon.at(x, y) = splash.at(80 + x * 150 / 128, 60 + y * 150 / 128);
    return icon;
}

bool write_file(const char *path, const std::string &bytes)
{
    FILE *f = fopen(path, "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered bytes are written at close and can fail there.
    return fclose(f) == 0 && ok;
}

std::string embed_source(const std::string &png)
{
    std::string out = "// Generated by skiff_splash at build time.\n#include <stddef.h>\n\n"
                      "extern const unsigned char skiff_splash_png[];\nextern const size_t skiff_splash_png_size;\n\n"
                      "const unsigned char skiff_splash_png[] = {";
    char piece[8];
    for (size_t i = 0; i < png.size(); i++) {
        // A line break before every 20th byte; the longest piece, a newline, three digits and a
        // comma, needs 5 characters plus the terminator, within the 8-byte buffer.
        snprintf(piece, sizeof piece, "%s%u,", i % 20 == 0 ? "\n" : "", (unsigned char)png[i]);
        out += piece;
    }
    // The size comes from sizeof in the generated code, so it matches the emitted array.
    out += "\n};\nconst size_t skiff_splash_png_size = sizeof skiff_splash_png;\n";
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    // Missing paths exit with status 2, apart from status 1 for a failed write.
    if (argc < 3) {
        fprintf(stderr, "usage: skiff_splash OUT.png OUT.cpp [ICON.png]\n");
        return 2;
    }
    canvas splash = { width, height, std::vector<rgba>((size_t)width * height) };
    paint_scene(splash);
    std::string png;
    // Short-circuit order: a failed encode writes nothing, and a failed PNG write skips the C++
    // source.
    if (!encode_png(splash, png) || !write_file(argv[1], png) || !write_file(argv[2], embed_source(png))) {
        fprintf(stderr, "skiff_splash: unable to write the splash picture\n");
        return 1;
    }
    if (argc > 3) {
        canvas icon = cut_icon(splash);
        std::string icon_png;
        if (!encode_png(icon, icon_png) || !write_file(argv[3], icon_png)) {
            fprintf(stderr, "skiff_splash: unable to write the icon\n");
            return 1;
        }
    }
    return 0;
}
