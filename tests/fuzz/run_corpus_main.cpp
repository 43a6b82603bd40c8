// Runs a fuzz target over files and folders of inputs (the seed corpus and
// the regression cases from earlier findings), for builds without libFuzzer.
// A failing input aborts, and the last line printed names it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

int runFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "running %s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat info;
        if (stat(argv[i], &info) != 0) {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
        if (S_ISDIR(info.st_mode)) {
            DIR* dir = opendir(argv[i]);
            std::vector<std::string> names;
            while (dirent* entry = dir ? readdir(dir) : nullptr) {
                if (entry->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + entry->d_name);
            }
            if (dir) closedir(dir);
            for (const std::string& name : names) {
                failures += runFile(name);
                ++inputs;
            }
        } else {
            failures += runFile(argv[i]);
            ++inputs;
        }
    }
    std::printf("%d inputs ran, %d unreadable\n", inputs, failures);
    return failures == 0 ? 0 : 1;
}
