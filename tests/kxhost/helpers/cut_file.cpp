// cut_file IN OUT BYTES: copies the first BYTES bytes of IN to OUT, the way
// an interrupted download or copy leaves a file.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cut_file IN OUT BYTES\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "cut_file: cannot open %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<char> bytes(static_cast<std::size_t>(std::atol(argv[3])));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    const bool written = std::fwrite(bytes.data(), 1, got, out) == got;
    std::fclose(in);
    return std::fclose(out) == 0 && written && got == bytes.size() ? 0 : 1;
}
