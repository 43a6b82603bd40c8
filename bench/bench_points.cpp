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
        Vector p{next(), next(), next()};
        const double r2 = p.x * p.x + p.y * p.y + p.z * p.z;
        if (r2 > 2.25 || r2 < 1e-6) {
            continue;
        }
        if (points.size() % 2 == 1) {
            const double scale = (0.9 + 0.3 * ((next() + 1.5) / 3.0)) / std::sqrt(r2);
            p = {p.x * scale, p.y * scale, p.z * scale};
        }
        points.push_back(p);
    }
    return points;
}

double mandelbulbDistanceWithSystemMath(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit<SystemMath>(iterateMandelbulbOrbit<SystemMath>(point, power, limit));
}

double mandelbulbDistanceWithScalarPortableMath(const Vector& point, double power, int32_t limit)
{
    return estimateDistanceFromOrbit<ScalarPortableMath>(iterateMandelbulbOrbit<ScalarPortableMath>(point, power, limit));
}
