/*
 * Sets the image's size and makes every pixel black, replacing old contents.
 */
#include "render_image.h"

void RenderImage::resize(int w, int h)
{
    width = w;
    height = h;
    rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
}
