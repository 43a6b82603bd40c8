// Labels on a contact sheet: a 3x5 pixel font, scaled, white on a dark box.
#pragma once

#include "preview_renderer.h"

// Whether the font has every character of `text` (digits, '.', '+', '-',
// 'e', "nan", "inf", 'N', 'I', '=' and the blank).
bool labelGlyphsCover(const char* text);

// The size of the box drawLabel fills for `text`.
int labelWidth(const char* text, int scale);
int labelHeight(int scale);

// Writes `text` into the image with the box's top left corner at (x, y),
// in pixels `scale` times the font's; what falls outside the image is cut.
void drawLabel(RenderImage& image, int x, int y, const char* text, int scale);
