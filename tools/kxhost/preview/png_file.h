// Writing an RGB image as PNG into a file opened beforehand, so that a
// path that cannot be written is known before any rendering.
#pragma once

#include <cstdio>
#include <string>

#include "preview_renderer.h"

// Creates (or truncates) the file; null with a one-line reason in `error`.
std::FILE* createImageFile(const std::string& path, std::string& error);

// Writes the image into `file` and closes it; false with the system's
// reason in `error` when any write or the close fails.
bool writePngAndClose(std::FILE* file, const RenderImage& image, std::string& error);
