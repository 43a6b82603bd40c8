// The bits of Distance over a fixed, seeded set of calls, and a comparison
// of two such listings: how many results moved between two builds of the
// estimator (before and after a change of its math library), by how much,
// and whether any changed between finite and not finite.
//
// distance_bits list [COUNT]     one line per call: index, power, limit,
//                                point, result bits (default 1048576 calls)
// distance_bits compare OLD NEW  reads two listings of the same calls
//
// The calls: powers 2 to 64 (integers and fractional powers, half each),
// limits 1 to 16, points near the surface (|p| <= 1.5 in each coordinate)
// for three calls in four and out to 8 for the fourth, from a seed of this
// tool's own, the same sequence on every platform. Exit status 1 when a
// result changed between finite and not finite, 2 for bad input.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mandelbulb_distance.h"
#include "seeded_random.h"

namespace {

constexpr uint64_t kDistanceBitsSeed = 0xD15EA5E5B175ull;

int list(long count)
{
    SeededRandom random(kDistanceBitsSeed);
    for (long i = 0; i < count; ++i) {
        const double extent = (i % 4 == 3) ? 8.0 : 1.5;
        const Vector p{random.uniform(-extent, extent), random.uniform(-extent, extent),
                       random.uniform(-extent, extent)};
        const double power = (random.next() & 1) ? static_cast<double>(2 + random.next() % 63) : random.uniform(2.0, 64.0);
        const int32_t limit = static_cast<int32_t>(1 + random.next() % 16);
        const double d = mandelbulbDistance(p, power, limit);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        std::printf("%ld %a %d %a %a %a %016" PRIx64 "\n", i, power, limit, p.x, p.y, p.z, bits);
    }
    return 0;
}

struct Line {
    std::string call;  // everything but the result
    uint64_t bits;
};

bool readListing(const char* path, std::vector<Line>& lines)
{
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "distance_bits: %s: cannot read\n", path);
        return false;
    }
    char text[512];
    while (std::fgets(text, sizeof text, f) != nullptr) {
        char* last = std::strrchr(text, ' ');
        if (last == nullptr) {
            std::fprintf(stderr, "distance_bits: %s: not a listing line: %s", path, text);
            std::fclose(f);
            return false;
        }
        *last = '\0';
        lines.push_back({text, std::strtoull(last + 1, nullptr, 16)});
    }
    std::fclose(f);
    return true;
}

double fromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int compare(const char* oldPath, const char* newPath)
{
    std::vector<Line> before, after;
    if (!readListing(oldPath, before) || !readListing(newPath, after)) return 2;
    if (before.size() != after.size()) {
        std::fprintf(stderr, "distance_bits: %s has %zu calls, %s %zu\n", oldPath, before.size(), newPath, after.size());
        return 2;
    }
    long moved = 0, finiteness = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].call != after[i].call) {
            std::fprintf(stderr, "distance_bits: call %zu differs between the listings\n", i);
            return 2;
        }
        const double a = fromBits(before[i].bits), b = fromBits(after[i].bits);
        if (before[i].bits == after[i].bits || (std::isnan(a) && std::isnan(b))) continue;
        ++moved;
        if (std::isfinite(a) != std::isfinite(b)) {
            ++finiteness;
        } else if (std::isfinite(a)) {
            const double relative = std::fabs(b - a) / std::fabs(a);
            if (relative > largest) largest = relative;
        }
        std::printf("moved: %s: %a -> %a (relative %.3g)\n", before[i].call.c_str(), a, b,
                    std::isfinite(a) && std::isfinite(b) ? std::fabs(b - a) / std::fabs(a) : 0.0);
    }
    std::printf("%zu calls, %ld moved, largest relative change %.3g, %ld between finite and not finite\n",
                before.size(), moved, largest, finiteness);
    return finiteness == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "list") == 0) {
        char* end = nullptr;
        const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : 1048576;
        if (argc == 3 && (*end != '\0' || count <= 0)) {
            std::fprintf(stderr, "distance_bits: COUNT must be a positive number, not %s\n", argv[2]);
            return 2;
        }
        return list(count);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: distance_bits list [COUNT] | distance_bits compare OLD NEW\n");
    return 2;
}
