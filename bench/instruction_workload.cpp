// One pass of a benchmark workload over the bench points, for counting
// instructions under valgrind (callgrind), which unlike a clock gives the
// same figure on every run of a busy or virtual machine.
//
// instruction_workload VARIANT LIMIT|mix-near|mix-far
//   VARIANT: none (setup only), glibc, scalar (the portable math one call at
//   a time), portable, newlib-arcs (portable with newlib's acos and atan2),
//   floor, floor-setup, node
//   LIMIT: power 8 at that limit on the bench points; mix-near and mix-far:
//   the mix of powers and limits near the surface and far from it (glibc,
//   scalar and portable only)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_points.h"
#include "library_floor.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_node.h"
#include "trivial_host.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: instruction_workload "
                             "none|glibc|scalar|portable|newlib-arcs|floor|floor-setup|node LIMIT|mix-near|mix-far\n");
        return 2;
    }
    const char* variant = argv[1];
    const bool mixNear = std::strcmp(argv[2], "mix-near") == 0;
    if (mixNear || std::strcmp(argv[2], "mix-far") == 0) {
        const std::vector<BenchCall> calls =
            benchMix(mixNear ? BenchDistance::Near : BenchDistance::Far, BenchPowers::All);
        double (*estimate)(const Vector&, double, int32_t) = nullptr;
        if (std::strcmp(variant, "glibc") == 0) estimate = mandelbulbDistanceWithSystemMath;
        if (std::strcmp(variant, "scalar") == 0) estimate = mandelbulbDistanceWithScalarPortableMath;
        if (std::strcmp(variant, "portable") == 0) estimate = mandelbulbDistance;
        if (std::strcmp(variant, "newlib-arcs") == 0) estimate = mandelbulbDistanceWithNewlibArcs;
        if (estimate == nullptr && std::strcmp(variant, "none") != 0) {
            std::fprintf(stderr, "instruction_workload: variant %s has no mix\n", variant);
            return 2;
        }
        double sum = 0.0;
        for (const BenchCall& c : calls) sum += estimate ? estimate(c.point, c.power, c.limit) : 0.0;
        std::printf("%zu %g\n", calls.size(), sum);
        return 0;
    }
    const int32_t limit = std::atoi(argv[2]);
    const std::vector<Vector> points = benchPoints();
    double sum = 0.0;
    if (std::strcmp(variant, "glibc") == 0) {
        for (const Vector& p : points) sum += mandelbulbDistanceWithSystemMath(p, 8.0, limit);
    } else if (std::strcmp(variant, "scalar") == 0) {
        for (const Vector& p : points) sum += mandelbulbDistanceWithScalarPortableMath(p, 8.0, limit);
    } else if (std::strcmp(variant, "portable") == 0) {
        for (const Vector& p : points) sum += mandelbulbDistance(p, 8.0, limit);
    } else if (std::strcmp(variant, "newlib-arcs") == 0) {
        for (const Vector& p : points) sum += mandelbulbDistanceWithNewlibArcs(p, 8.0, limit);
    } else if (std::strcmp(variant, "floor") == 0) {
        // Recording the arguments costs as much as an estimate: subtract a
        // "floor-setup" run (see scripts/bench).
        const RecordedLibraryCalls calls = recordLibraryCalls(points, 8.0, limit);
        sum += replayLibraryCalls(calls);
    } else if (std::strcmp(variant, "floor-setup") == 0) {
        const RecordedLibraryCalls calls = recordLibraryCalls(points, 8.0, limit);
        sum += static_cast<double>(calls.arguments.size());
    } else if (std::strcmp(variant, "node") == 0) {
        NodeInstance instance = createTrivialHostInstance();
        const OutputHandle output = trivialDistanceOutput();
        double slot = 0.0;
        for (const Vector& p : points) {
            const TrivialSample sample{p, 8.0, static_cast<double>(limit)};
            evaluateMandelbulbNode(instance, accessFor(sample), output, slotFor(slot));
            sum += slot;
        }
        destroyTrivialHostInstance(instance);
    } else if (std::strcmp(variant, "none") != 0) {
        std::fprintf(stderr, "instruction_workload: unknown variant %s\n", variant);
        return 2;
    }
    std::printf("%zu %g\n", points.size(), sum);
    return 0;
}
