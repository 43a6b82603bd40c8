// Writing an RGB image as PNG into a file opened beforehand (image_output.h),
// so that a path that cannot be written is known before any rendering.
#pragma once

#include <cstdio>
#include <string>

#include "render_image.h"

// Writes the image into `file` and closes it; false with the system's
// reason in `error` when any write or the close fails.
bool writePngAndClose(std::FILE* file, const RenderImage& image, std::string& error);
