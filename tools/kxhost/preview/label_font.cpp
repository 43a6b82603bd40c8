/*
 * Draws short labels into an RGB image with a small built-in bitmap font, enlarged by a
 * whole-number scale. labelScaleFor picks the largest scale that fits, up to a preferred one, or 0
 * when the text cannot be shown; drawLabel then paints at the scale it is given. Both take the box
 * size from labelWidth and labelHeight, so these must agree with the glyph layout.
 */
#include "label_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 3x5 glyphs, one row per entry, most significant of 3 bits on the left.
const struct Glyph {
    char ch;
    // For example 6 is binary 110, which lights the left and middle columns.
    unsigned char rows[5];
} kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'N', {5, 7, 7, 7, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'=', {0, 7, 0, 7, 0}}, {' ', {0, 0, 0, 0, 0}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'e', {0, 7, 7, 4, 7}}, {'n', {0, 6, 5, 5, 5}}, {'a', {0, 3, 5, 5, 3}},
    {'i', {2, 0, 2, 2, 2}}, {'f', {3, 4, 6, 4, 4}},
};

const Glyph* glyphFor(char c)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.ch == c) return &glyph;
    return nullptr;
}

}  // namespace

bool labelGlyphsCover(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
        if (glyphFor(*c) == nullptr) return false;
    return true;
}

int labelWidth(const char* text, int scale)
{
    // Each character takes three columns and a gap, plus one column before the first: "N=8" at
    // scale 2 is (3 * 4 + 1) * 2 = 26 pixels.
    return (static_cast<int>(std::strlen(text)) * 4 + 1) * scale;
}

int labelHeight(int scale)
{
    // Five glyph rows with a blank one above and below.
    return 7 * scale;
}

int labelScaleFor(const char* text, int width, int height)
{
    if (!labelGlyphsCover(text)) return 0;
    // Glyphs five pixels of the font high: a scale of height / 160 makes
    // them about 1/32 of the tile, readable at 1920x1080 as at 160x120.
    int scale = std::max(2, static_cast<int>(std::lround(height / 160.0)));
    // Height 1080 starts at 7 (6.75 rounded), height 120 at 2; the scale then shrinks until box
    // and margins fit.
    for (; scale >= 1; --scale) {
        if (labelWidth(text, scale) + 2 * kLabelMargin <= width && labelHeight(scale) + 2 * kLabelMargin <= height) {
            return scale;
        }
    }
    return 0;
}

void drawLabel(RenderImage& image, int x, int y, const char* text, int scale)
{
    const int length = static_cast<int>(std::strlen(text));
    const int boxWidth = labelWidth(text, scale);
    const int boxHeight = labelHeight(scale);
    auto put = [&](int px, int py, unsigned char value) {
        // Clips each pixel, so a box may hang over the image's edge.
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return;
        unsigned char* p = &image.rgb[(static_cast<std::size_t>(py) * image.width + px) * 3];
        p[0] = p[1] = p[2] = value;
    };
    // The dark box goes first, as the glyphs are painted over it.
    for (int py = 0; py < boxHeight; ++py)
        for (int px = 0; px < boxWidth; ++px) put(x + px, y + py, 16);
    for (int i = 0; i < length; ++i) {
        const Glyph* glyph = glyphFor(text[i]);
        // An unknown character leaves its cell blank but still takes up its width.
        if (glyph == nullptr) continue;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (glyph->rows[row] & (4 >> column))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            put(x + (1 + i * 4 + column) * scale + sx, y + (1 + row) * scale + sy, 235);
    }
}
