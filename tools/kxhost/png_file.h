// Writing an RGB image as PNG.
#pragma once

#include <string>

#include "preview_renderer.h"

// False when the file cannot be written.
bool writePngFile(const std::string& path, const RenderImage& image);
