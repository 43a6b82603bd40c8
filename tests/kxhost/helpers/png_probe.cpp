// png_probe FILE.png: prints "WIDTHxHEIGHT colours=N" for a PNG, where N is
// the number of distinct colours (capped at 1000); exit 2 when it is not a
// readable PNG. Lets the tests tell a rendered image from a blank one.
//
// png_probe FILE.png --pixel-hash: prints "WIDTHxHEIGHT fnv1a=HASH", the
// 64-bit FNV-1a hash of the RGB bytes, rows top to bottom (the PNG's own
// bytes may change with the compressor; the pixels may not).
//
// png_probe A.png --differs-from B.png [--box X0,Y0,X1,Y1]: compares two
// images of one size pixel by pixel and prints "same" or "differs"; with a
// box (X1, Y1 excluded), "differs inside the box, not outside" when every
// differing pixel lies in it, else "differs outside the box" or "same".
#include <cstdio>
#include <cstring>
#include <set>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

unsigned char* load(const char* path, int& width, int& height)
{
    int channels = 0;
    unsigned char* pixels = stbi_load(path, &width, &height, &channels, 3);
    if (pixels == nullptr) std::fprintf(stderr, "png_probe: %s: not a readable PNG\n", path);
    return pixels;
}

int compare(const char* first, const char* second, const int* box)
{
    int width = 0, height = 0, otherWidth = 0, otherHeight = 0;
    unsigned char* a = load(first, width, height);
    unsigned char* b = load(second, otherWidth, otherHeight);
    if (a == nullptr || b == nullptr || width != otherWidth || height != otherHeight) {
        if (a != nullptr && b != nullptr) std::fprintf(stderr, "png_probe: the images differ in size\n");
        stbi_image_free(a);
        stbi_image_free(b);
        return 2;
    }
    long inside = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const long i = (static_cast<long>(y) * width + x) * 3;
            if (std::memcmp(a + i, b + i, 3) == 0) continue;
            const bool inBox = box != nullptr && x >= box[0] && y >= box[1] && x < box[2] && y < box[3];
            ++(inBox ? inside : outside);
        }
    }
    stbi_image_free(a);
    stbi_image_free(b);
    if (inside == 0 && outside == 0)
        std::printf("same\n");
    else if (box == nullptr)
        std::printf("differs\n");
    else if (outside == 0)
        std::printf("differs inside the box, not outside\n");
    else
        std::printf("differs outside the box (%ld pixels)\n", outside);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[2], "--differs-from") == 0) {
        int box[4];
        if (argc == 6 && std::strcmp(argv[4], "--box") == 0 &&
            std::sscanf(argv[5], "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) == 4) {
            return compare(argv[1], argv[3], box);
        }
        if (argc == 4) return compare(argv[1], argv[3], nullptr);
    }
    if (argc == 3 && std::strcmp(argv[2], "--pixel-hash") == 0) {
        int width = 0, height = 0;
        unsigned char* pixels = load(argv[1], width, height);
        if (pixels == nullptr) return 2;
        unsigned long long hash = 0xcbf29ce484222325ull;
        for (long i = 0; i < static_cast<long>(width) * height * 3; ++i) {
            hash ^= pixels[i];
            hash *= 0x100000001b3ull;
        }
        stbi_image_free(pixels);
        std::printf("%dx%d fnv1a=%016llx\n", width, height, hash);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: png_probe FILE.png [--pixel-hash | --differs-from OTHER.png [--box X0,Y0,X1,Y1]]\n");
        return 2;
    }
    int width = 0, height = 0;
    unsigned char* pixels = load(argv[1], width, height);
    if (pixels == nullptr) return 2;
    std::set<unsigned> colours;
    for (long i = 0; i < static_cast<long>(width) * height && colours.size() < 1000; ++i) {
        colours.insert(unsigned(pixels[3 * i]) << 16 | unsigned(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2]);
    }
    stbi_image_free(pixels);
    std::printf("%dx%d colours=%zu\n", width, height, colours.size());
    return 0;
}
