// png_probe FILE.png: prints "WIDTHxHEIGHT colours=N" for a PNG, where N is
// the number of distinct colours (capped at 1000); exit 2 when it is not a
// readable PNG. Lets the tests tell a rendered image from a blank one.
#include <cstdio>
#include <set>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_probe FILE.png\n");
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 3);
    if (pixels == nullptr) {
        std::fprintf(stderr, "png_probe: %s: not a readable PNG\n", argv[1]);
        return 2;
    }
    std::set<unsigned> colours;
    for (long i = 0; i < static_cast<long>(width) * height && colours.size() < 1000; ++i) {
        colours.insert(unsigned(pixels[3 * i]) << 16 | unsigned(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2]);
    }
    stbi_image_free(pixels);
    std::printf("%dx%d colours=%zu\n", width, height, colours.size());
    return 0;
}
