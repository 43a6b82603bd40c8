/*
 * Encodes an image through stb_image_write, whose callback passes the encoded bytes to a stdio
 * stream that is already open. Callback and caller share one record of the first error, so the
 * flush, the stream's error flag and the close can each add a reason only while none is noted.
 */
#include "png_file.h"

#include <cerrno>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "system_reason.h"

namespace {

struct PngOutput {
    std::FILE* file;
    int error;  // errno of the first failed write, 0 while all went out
};

// The callback has no return value, so a failure is left in the context and later chunks are
// dropped.
void writeToFile(void* context, void* data, int size)
{
    PngOutput& output = *static_cast<PngOutput*>(context);
    if (output.error != 0 || size <= 0) return;
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), output.file) != static_cast<std::size_t>(size)) {
        output.error = errno != 0 ? errno : EIO;
    }
}

}  // namespace

bool writePngAndClose(std::FILE* file, const RenderImage& image, std::string& error)
{
    PngOutput output{file, 0};
    // Cleared so that a value left by earlier calls is not reported as the reason.
    errno = 0;
    const bool encoded = stbi_write_png_to_func(writeToFile, &output, image.width, image.height, 3, image.rgb.data(),
                                                image.width * 3) != 0;
    if (output.error == 0 && std::fflush(file) != 0) output.error = errno != 0 ? errno : EIO;
    // A write that failed inside stdio, its buffer since dropped, shows
    // only in the stream's error flag.
    if (output.error == 0 && std::ferror(file)) output.error = EIO;
    // Closed even after a failure, as the caller has handed the stream over.
    const int closeResult = std::fclose(file);
    if (output.error == 0 && closeResult != 0) output.error = errno != 0 ? errno : EIO;
    if (output.error != 0) {
        error = "cannot write the image (" + describeErrno(output.error) + ")";
        return false;
    }
    if (!encoded) {
        error = "cannot encode the image as PNG (out of memory)";
        return false;
    }
    return true;
}
