// Writes arguments of our arc functions (arc_cosine.h, arc_tangent2.h)
// with their results, for scripts/arcs/measure_arc_accuracy.py to compare
// with mpmath (and for two builds to be compared file to file).
//
// arc_values SET COUNT FILE [newlib]
//   SET   orbit:   the arguments the estimator's steps give the two
//                  functions, from COUNT seeded random calls (points near
//                  and far, powers 2 to 64 whole and fractional, limits 1
//                  to 16), every step's pair;
//         uniform: COUNT arguments of each function drawn at random: acos
//                  on [-1, 1], atan2 with random signs and quotients spread
//                  over 2^-70 to 2^70;
//         edges:   the edge list (signed zeros, +-1, +-1/2 and their
//                  neighbours, tiny and huge values, infinities, not a
//                  number, the reduction's borders); COUNT is ignored.
//   FILE  written: records of four doubles, little-endian: function (0 acos,
//         1 atan2), first argument, second argument (0 for acos), result.
//   newlib: the results of newlib's acos and atan2 instead of ours (the
//         arguments stay the same), for measuring those.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arc_cosine.h"
#include "arc_tangent2.h"
#include "fractal_math.h"
#include "mandelbulb_orbit.h"
#include "portable_math.h"
#include "seeded_random.h"

namespace {

struct Record {
    double function, first, second, result;
};

std::vector<Record>* output = nullptr;
bool newlibResults = false;

void addArcCosine(double x)
{
    output->push_back({0.0, x, 0.0, newlibResults ? kx_newlib_acos(x) : kx_arc_cosine(x)});
}

void addArcTangent2(double y, double x)
{
    output->push_back({1.0, y, x, newlibResults ? kx_newlib_atan2(y, x) : kx_arc_tangent2(y, x)});
}

// The estimator's own functions, noting each step's arguments of the arcs.
struct NotingMath : PortableMath {
    static void stepAngles(double zx, double zy, double zz, float r, double& polar, double& azimuth)
    {
        addArcCosine(zy / static_cast<double>(r));
        addArcTangent2(zx, zz);
        PortableMath::stepAngles(zx, zy, zz, r, polar, azimuth);
    }
};

void orbitArguments(long count)
{
    SeededRandom random(0xA2C5A2C5ull);
    for (long call = 0; call < count; ++call) {
        const bool far = (call % 4) == 3;
        const double extent = far ? 8.0 : 1.5;
        Vector point{random.uniform(-extent, extent), random.uniform(-extent, extent), random.uniform(-extent, extent)};
        const double power = (call % 2) ? static_cast<double>(2 + random.next() % 63) : random.uniform(2.0, 64.0);
        const int32_t limit = static_cast<int32_t>(1 + random.next() % 16);
        iterateMandelbulbOrbit<NotingMath>(point, power, limit);
    }
}

void uniformArguments(long count)
{
    SeededRandom random(0x0A7C05ull);
    for (long k = 0; k < count; ++k) {
        addArcCosine(random.uniform(-1.0, 1.0));
        // Scaled by powers of two only (exact), so that every build draws
        // the same arguments: no C runtime's exp or log.
        const double x = ((random.next() & 1) ? -1.0 : 1.0) *
                         std::ldexp(random.uniform(1.0, 2.0), static_cast<int>(random.next() % 21) - 10);
        const double quotient = std::ldexp(random.uniform(1.0, 2.0), static_cast<int>(random.next() % 141) - 70);
        const double y = ((random.next() & 1) ? -1.0 : 1.0) * std::fabs(x) * quotient;
        addArcTangent2(y, x);
    }
}

void edgeArguments()
{
    const double inf = INFINITY;
    const double nan = NAN;
    std::vector<double> cosines = {0.0,     1.0,     0.5,     0.25, 0.75, 2.0, inf, nan, 0x1p-1074, 0x1p-1022,  0x1p-60,
                                   0x1p-54, 0x1p-27, 0x1p-26, 1e-8, 0.1,  0.3, 0.7, 0.9, 0.99,      1 - 0x1p-30};
    for (double base : {0.5, 1.0, 0.25, 0x1p-26}) {
        double up = base, down = base;
        for (int k = 0; k < 4; ++k) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            cosines.push_back(up);
            cosines.push_back(down);
        }
    }
    for (double x : cosines) {
        addArcCosine(x);
        addArcCosine(-x);
    }

    std::vector<double> values = {0.0,
                                  1.0,
                                  0.5,
                                  2.0,
                                  3.0,
                                  inf,
                                  0x1p-1074,
                                  0x1p-1022,
                                  0x1p-600,
                                  0x1p-700,
                                  0x1p-701,
                                  0x1p600,
                                  0x1p599,
                                  0x1p601,
                                  1e300,
                                  1e-300,
                                  1.7976931348623157e308};
    for (double y : values) {
        for (double x : values) {
            for (int signs = 0; signs < 4; ++signs) {
                addArcTangent2((signs & 1) ? -y : y, (signs & 2) ? -x : x);
            }
        }
    }
    addArcTangent2(nan, 1.0);
    addArcTangent2(1.0, nan);
    addArcTangent2(nan, nan);
    // The reduction's borders: quotients (2k+1)/32 where i changes, 1 where
    // the octant changes, 2^-60 where the common path ends; each with
    // neighbours, in all four quadrants and with both orders.
    std::vector<double> quotients = {1.0, 0x1p-60, 0x1p-61, 0x1p-59};
    for (int k = 0; k < 16; ++k) quotients.push_back((2.0 * k + 1.0) / 32.0);
    for (double q : quotients) {
        double up = q, down = q;
        std::vector<double> near = {q};
        for (int k = 0; k < 3; ++k) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            near.push_back(up);
            near.push_back(down);
        }
        for (double n : near) {
            for (double scale : {1.0, 3.0, 0x1p-650, 0x1p590}) {
                for (int signs = 0; signs < 4; ++signs) {
                    const double sy = (signs & 1) ? -1.0 : 1.0, sx = (signs & 2) ? -1.0 : 1.0;
                    addArcTangent2(sy * n * scale, sx * scale);
                    addArcTangent2(sy * scale, sx * n * scale);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "newlib") == 0)) {
        std::fprintf(stderr, "usage: arc_values orbit|uniform|edges COUNT FILE [newlib]\n");
        return 2;
    }
    newlibResults = argc == 5;
    const std::string set = argv[1];
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || count < 0) {
        std::fprintf(stderr, "arc_values: COUNT '%s' is not a number of calls\n", argv[2]);
        return 2;
    }
    std::vector<Record> records;
    output = &records;
    if (set == "orbit") {
        orbitArguments(count);
    } else if (set == "uniform") {
        uniformArguments(count);
    } else if (set == "edges") {
        edgeArguments();
    } else {
        std::fprintf(stderr, "arc_values: unknown set '%s' (orbit, uniform or edges)\n", set.c_str());
        return 2;
    }
    const std::string path = argv[3];
    const std::string temporary = path + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "arc_values: %s: cannot be written\n", temporary.c_str());
        return 2;
    }
    const bool written = std::fwrite(records.data(), sizeof(Record), records.size(), file) == records.size();
#ifdef _WIN32
    std::remove(path.c_str());  // Windows' rename does not replace a file
#endif
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "arc_values: %s: writing failed\n", path.c_str());
        return 2;
    }
    std::fprintf(stderr, "arc_values: %zu values written to %s\n", records.size(), path.c_str());
    return 0;
}
