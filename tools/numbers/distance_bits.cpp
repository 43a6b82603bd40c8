// The bits of Distance on many seeded random calls, so that two builds or
// two sets of library functions can be compared call by call.
//
// distance_bits write COUNT FILE
//     COUNT calls of mandelbulbDistance (points near the surface and far
//     from it, powers 2 to 64 whole and fractional, limits 1 to 16, all from
//     one seed), their results written to FILE as little-endian doubles.
// distance_bits compare FILE_A FILE_B
//     How many results differ (every not-a-number counted as one value),
//     by how much (relative, and in steps of single precision), and how many
//     changed between finite and not finite; a few with their calls.
// distance_bits against newlib-arcs|glibc COUNT
//     The same comparison between mandelbulbDistance and the estimator with
//     newlib's acos and atan2 (NewlibArcsMath: the estimator before our
//     own arcs) or with the C library's functions (SystemMath), without
//     files.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fractal_math.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_orbit.h"
#include "seeded_random.h"

namespace {

struct Call {
    Vector point;
    double power;
    int32_t limit;
};

Call callNumber(SeededRandom& random, long index)
{
    const bool far = (index % 4) == 3;
    const double extent = far ? 8.0 : 1.5;
    Call call;
    call.point = {random.uniform(-extent, extent), random.uniform(-extent, extent), random.uniform(-extent, extent)};
    call.power = (index % 2) ? static_cast<double>(2 + random.next() % 63) : random.uniform(2.0, 64.0);
    call.limit = static_cast<int32_t>(1 + random.next() % 16);
    return call;
}

std::vector<Call> seededCalls(long count)
{
    SeededRandom random(0xD15EA5Eull);
    std::vector<Call> calls;
    calls.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) calls.push_back(callNumber(random, i));
    return calls;
}

uint64_t bitsOf(double v)
{
    if (std::isnan(v)) return 0x7ff8000000000000ull;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

int compare(const std::vector<Call>& calls, const std::vector<double>& a, const std::vector<double>& b)
{
    long moved = 0, finiteness = 0;
    double largest = 0.0;
    long byMagnitude[4] = {0, 0, 0, 0};  // below 1e-7, 1e-7 to 1e-6, 1e-6 to 1e-3, above
    for (size_t i = 0; i < a.size(); ++i) {
        if (bitsOf(a[i]) == bitsOf(b[i])) continue;
        ++moved;
        if (std::isfinite(a[i]) != std::isfinite(b[i])) {
            ++finiteness;
        } else if (std::isfinite(a[i])) {
            const double relative = std::fabs(a[i] - b[i]) / std::fmax(std::fabs(a[i]), std::fabs(b[i]));
            largest = std::fmax(largest, relative);
            byMagnitude[relative < 1e-7 ? 0 : relative < 1e-6 ? 1 : relative < 1e-3 ? 2 : 3]++;
        }
        if (moved <= 10) {
            const Call& c = calls[i];
            std::printf("call %zu: point (%a, %a, %a), power %a, limit %d: %a and %a (relative %.3g, %.2f steps of "
                        "single precision)\n",
                        i, c.point.x, c.point.y, c.point.z, c.power, c.limit, a[i], b[i],
                        std::fabs(a[i] - b[i]) / std::fabs(a[i]),
                        std::fabs(a[i] - b[i]) / std::fabs(a[i]) / FLT_EPSILON);
        }
    }
    std::printf("%zu calls: %ld results differ (%ld below 1e-7 relative, %ld from 1e-7 to 1e-6, %ld from 1e-6 to "
                "1e-3, %ld above; largest %.3g), %ld between finite and not finite\n",
                a.size(), moved, byMagnitude[0], byMagnitude[1], byMagnitude[2], byMagnitude[3], largest, finiteness);
    return 0;
}

bool readResults(const char* path, std::vector<double>& results)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    double v;
    while (std::fread(&v, sizeof v, 1, file) == 1) results.push_back(v);
    std::fclose(file);
    return true;
}

long countArgument(const char* text)
{
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || count <= 0) {
        std::fprintf(stderr, "distance_bits: COUNT '%s' is not a positive number of calls\n", text);
        std::exit(2);
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 4) {
        const std::vector<Call> calls = seededCalls(countArgument(argv[2]));
        std::vector<double> results;
        for (const Call& c : calls) results.push_back(mandelbulbDistance(c.point, c.power, c.limit));
        const std::string path = argv[3], temporary = path + ".partial";
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        const bool written =
            file && std::fwrite(results.data(), sizeof(double), results.size(), file) == results.size();
        if (!file || std::fclose(file) != 0 || !written) {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "distance_bits: %s: cannot be written\n", temporary.c_str());
            return 2;
        }
#ifdef _WIN32
        std::remove(path.c_str());  // Windows' rename does not replace a file
#endif
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "distance_bits: %s: cannot be written\n", path.c_str());
            return 2;
        }
        return 0;
    }
    if (command == "compare" && argc == 4) {
        std::vector<double> a, b;
        for (int k = 2; k < 4; ++k) {
            if (!readResults(argv[k], k == 2 ? a : b)) {
                std::fprintf(stderr, "distance_bits: %s: cannot be read\n", argv[k]);
                return 2;
            }
        }
        if (a.size() != b.size() || a.empty()) {
            std::fprintf(stderr, "distance_bits: %s and %s hold %zu and %zu results\n", argv[2], argv[3], a.size(),
                         b.size());
            return 2;
        }
        return compare(seededCalls(static_cast<long>(a.size())), a, b);
    }
    if (command == "against" && argc == 4) {
        const std::string other = argv[2];
        if (other != "newlib-arcs" && other != "glibc") {
            std::fprintf(stderr, "distance_bits: '%s' is neither newlib-arcs nor glibc\n", argv[2]);
            return 2;
        }
        const std::vector<Call> calls = seededCalls(countArgument(argv[3]));
        std::vector<double> ours, theirs;
        for (const Call& c : calls) {
            ours.push_back(mandelbulbDistance(c.point, c.power, c.limit));
            theirs.push_back(other == "glibc" ? estimateDistanceFromOrbit<SystemMath>(
                                                    iterateMandelbulbOrbit<SystemMath>(c.point, c.power, c.limit))
                                              : estimateDistanceFromOrbit<NewlibArcsMath>(
                                                    iterateMandelbulbOrbit<NewlibArcsMath>(c.point, c.power, c.limit)));
        }
        return compare(calls, theirs, ours);
    }
    std::fprintf(stderr, "usage: distance_bits write COUNT FILE | compare FILE_A FILE_B | against newlib-arcs|glibc "
                         "COUNT\n");
    return 2;
}
