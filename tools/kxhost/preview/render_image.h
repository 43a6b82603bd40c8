// An image as the renderer fills it and the label and PNG writers read it.
#pragma once

#include <vector>

struct RenderImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3, rows top to bottom

    void resize(int w, int h);
};
