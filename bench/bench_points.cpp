/*
 * Builds the benchmarks' repeatable workloads and runs the estimator on alternative sets of math
 * functions. benchPoints draws the points near the surface; benchMix reuses them, moves them
 * outwards for the far mix, and attaches a power and a limit to each. The three distance functions
 * share one orbit template and one distance template and differ only in the math type. Each draw
 * advances a seeded generator, so adding, dropping or reordering draws changes the workload and
 * makes earlier timings incomparable.
 */
#include "bench_points.h"

#include <cmath>
#include <cstdint>

#include "mandelbulb_orbit.h"
#include "seeded_random.h"

std::vector<Vector> benchPoints()
{
    // A fixed seeded sequence, rejection-sampled into the ball of radius
    // 1.5; half the points are pulled towards the shell 0.9..1.2 where the
    // power-8 surface lies.
    std::vector<Vector> points;
    SeededRandom random(kBenchPointsSeed);
    auto next = [&random] { return random.uniform(-1.5, 1.5); };
    while (points.size() < kBenchPointCount) {
        // Braces fix the order of the three draws as x, y, z; function arguments would leave it to
        // the compiler.
        Vector p{next(), next(), next()};
        const double r2 = p.x * p.x + p.y * p.y + p.z * p.z;
        // 2.25 is 1.5 squared. The lower bound keeps the division by the length finite, here and
        // in benchMix.
        if (r2 > 2.25 || r2 < 1e-6) {
            continue;
        }
        if (points.size() % 2 == 1) {
            // The draw is mapped from -1.5..1.5 to 0..1: a draw of 0 gives the new length 0.9 +
            // 0.3 * 0.5 = 1.05.
            const double scale = (0.9 + 0.3 * ((next() + 1.5) / 3.0)) / std::sqrt(r2);
            p = {p.x * scale, p.y * scale, p.z * scale};
        }
        points.push_back(p);
    }
    return points;
}

namespace {

bool isPowerOf(BenchPowers powers, double power)
{
    // A drawn power that rounds to a whole number, such as 2.999 to 3.00, does not count as
    // fractional.
    const bool fractional = power != std::floor(power);
    switch (powers) {
    case BenchPowers::UpTo8:
        return power <= 8.0;
    case BenchPowers::Above8:
        return power > 8.0;
    case BenchPowers::Fractional:
        return fractional;
    default:
        return true;
    }
}

}  // namespace

std::vector<BenchCall> benchMix(BenchDistance distance, BenchPowers powers)
{
    const std::vector<Vector> near = benchPoints();
    std::vector<BenchCall> calls;
    SeededRandom random(distance == BenchDistance::Near ? 0xD1B54A32D192ED03ull : 0x8CB92BA72F3D8DD7ull);
    std::size_t i = 0;
    while (calls.size() < kBenchPointCount) {
        // Integer powers 2 to 64 and fractional ones between, half each;
        // a fractional power has two decimals, as a slider gives it.
        const double power = random.next() % 2 == 0 ? static_cast<double>(2 + random.next() % 63)
                                                    : std::round(random.uniform(2.0, 64.0) * 100.0) / 100.0;
        const int32_t limit = static_cast<int32_t>(1 + random.next() % 16);
        Vector p = near[i++ % near.size()];
        if (distance == BenchDistance::Far) {
            const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            const double scale = random.uniform(2.0, 8.0) / length;
            p = {p.x * scale, p.y * scale, p.z * scale};
        }
        // Filtering comes after all draws, so mixes of one distance pick from the same stream of
        // candidates whatever their powers.
        if (isPowerOf(powers, power)) {
            calls.push_back({p, power, limit});
        }
    }
    return calls;
}

double mandelbulbDistanceWithSystemMath(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit<SystemMath>(iterateMandelbulbOrbit<SystemMath>(point, power, limit));
}

double mandelbulbDistanceWithScalarPortableMath(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit<ScalarPortableMath>(
        iterateMandelbulbOrbit<ScalarPortableMath>(point, power, limit));
}

double mandelbulbDistanceWithNewlibArcs(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit<NewlibArcsMath>(iterateMandelbulbOrbit<NewlibArcsMath>(point, power, limit));
}
