/*
 * Encodes an RGB image straight to a path, its rows packed at three bytes a pixel.
 */
#include "png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILENAME_WIDE
#include <stb_image_write.h>

bool writePngFile(const std::string& path, const RenderImage& image)
{
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}
