// Labels on a contact sheet: a 3x5 pixel font, scaled, white on a dark box.
#pragma once

#include "render_image.h"

// Whether the font has every character of `text` (digits, '.', '+', '-',
// 'e', "nan", "inf", 'N', 'I', '=' and the blank).
bool labelGlyphsCover(const char* text);

// The size of the box drawLabel fills for `text`.
int labelWidth(const char* text, int scale);
int labelHeight(int scale);

// The margin kept between a label's box and its tile's edges.
constexpr int kLabelMargin = 3;

// The scale a label of `text` takes in a tile of width x height: its glyphs
// about a thirtieth of the tile's height (at least twice the font's pixels),
// smaller where the label would not fit inside the margins, 0 where not even
// the font's own size fits or a character is missing.
int labelScaleFor(const char* text, int width, int height);

// Writes `text` into the image with the box's top left corner at (x, y),
// in pixels `scale` times the font's; what falls outside the image is cut.
void drawLabel(RenderImage& image, int x, int y, const char* text, int scale);
