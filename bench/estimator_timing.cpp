// Time per call of the estimator with nothing but the standard library, for
// builds where Google Benchmark is not at hand (the Windows build under
// Wine). Prints one line per math library and workload:
// "estimator portable limit1: X ns per call" ("portable" is the plug-in's
// estimator, "scalar" the same math one call at a time, "system" the C
// library's functions: glibc natively, MinGW-w64's in the Windows build;
// limitL is power 8 at limit L on the bench points, mix-near and mix-far
// the mix of powers and limits near the surface and far from it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_points.h"
#include "mandelbulb_distance.h"

int main(int argc, char** argv)
{
    const double minimumSeconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const std::vector<Vector> points = benchPoints();
    volatile double sink = 0.0;
    struct Row {
        const char* name;
        double (*estimate)(const Vector&, double, int32_t);
    };
    const Row rows[] = {{"portable", mandelbulbDistance},
                        {"scalar", mandelbulbDistanceWithScalarPortableMath},
                        {"system", mandelbulbDistanceWithSystemMath}};
    struct Workload {
        std::string name;
        std::vector<BenchCall> calls;
    };
    std::vector<Workload> workloads;
    for (int32_t limit : {1, 3, 16}) {
        Workload w{"limit" + std::to_string(limit), {}};
        for (const Vector& p : points) w.calls.push_back({p, 8.0, limit});
        workloads.push_back(w);
    }
    workloads.push_back({"mix-near", benchMix(BenchDistance::Near, BenchPowers::All)});
    workloads.push_back({"mix-far", benchMix(BenchDistance::Far, BenchPowers::All)});
    for (const Row& row : rows) {
    for (const Workload& workload : workloads) {
        using Clock = std::chrono::steady_clock;
        double best = 1e300;
        // Best of five rounds, each long enough to swamp the clock's grain.
        for (int round = 0; round < 5; ++round) {
            long long calls = 0;
            const Clock::time_point start = Clock::now();
            double elapsed = 0.0;
            do {
                double sum = 0.0;
                for (const BenchCall& c : workload.calls) {
                    sum += row.estimate(c.point, c.power, c.limit);
                }
                sink = sink + sum;
                calls += static_cast<long long>(workload.calls.size());
                elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            } while (elapsed < minimumSeconds / 5);
            const double perCall = elapsed * 1e9 / static_cast<double>(calls);
            best = perCall < best ? perCall : best;
        }
        std::printf("estimator %s %s: %.2f ns per call\n", row.name, workload.name.c_str(), best);
    }
    }
    return 0;
}
