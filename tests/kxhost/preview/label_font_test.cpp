#include <gtest/gtest.h>

#include "label_font.h"

namespace {

// The label grows with the tile: its glyphs (five pixels of the font high)
// stay about a thirtieth of the height, and never below twice the font's
// pixels where that fits.
TEST(LabelFont, ScaleGrowsWithTheTile)
{
    const struct {
        int width, height, scale;
    } cases[] = {
        {160, 120, 2}, {200, 150, 2}, {640, 480, 3}, {800, 600, 4}, {1920, 1080, 7}, {3840, 2160, 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelScaleFor("N=8 I=3", c.width, c.height), c.scale) << c.width << "x" << c.height;
    }
    // Readable on a full-HD image: glyphs at least 30 pixels high.
    EXPECT_GE(5 * labelScaleFor("N=8 I=3", 1920, 1080), 30);
}

// Where the label would not fit at its scale it shrinks, down to the font's
// own pixels; below that, and for a character the font lacks, no label.
TEST(LabelFont, ScaleShrinksToFitAndGivesUp)
{
    // "N=8 I=3" is 29 font pixels wide, 7 high; 3 pixels of margin a side.
    EXPECT_EQ(labelScaleFor("N=8 I=3", 29 * 7 + 6, 1080), 7);
    EXPECT_EQ(labelScaleFor("N=8 I=3", 29 * 7 + 5, 1080), 6);
    EXPECT_EQ(labelScaleFor("N=8 I=3", 29 + 6, 120), 1);
    EXPECT_EQ(labelScaleFor("N=8 I=3", 29 + 5, 120), 0);
    EXPECT_EQ(labelScaleFor("N=8 I=3", 160, 7 + 6), 1);
    EXPECT_EQ(labelScaleFor("N=8 I=3", 160, 7 + 5), 0);
    EXPECT_EQ(labelScaleFor("N=8 I=3 ?", 1920, 1080), 0);
}

}  // namespace
