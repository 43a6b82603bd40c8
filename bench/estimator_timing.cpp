// Time per call of the estimator with nothing but the standard library, for
// builds where Google Benchmark is not at hand (the Windows build under
// Wine) and for a busy machine. Prints one line per math library and
// workload: "estimator portable limit1: X ns per call" ("portable" is the
// plug-in's estimator, "newlib-arcs" the same with newlib's acos and atan2,
// "scalar" the plug-in's math one call at a time, "system" the C library's
// functions: glibc natively, MinGW-w64's in the Windows build; "chain" the
// chain floor of bench/chain_floor.h; limitL is power 8 at limit L on the
// bench points, mix-near and mix-far the mix of powers and limits near the
// surface and far from it).
//
// estimator_timing [SECONDS [ROUNDS]]
//   Each of ROUNDS rounds (default 10) times every row once on every
//   workload, in turns, for SECONDS / ROUNDS each (default 0.5 s in all);
//   the best round of each row counts. A load that comes and goes on a
//   shared machine so weighs on all rows alike.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_points.h"
#include "chain_floor.h"
#include "mandelbulb_distance.h"

namespace {

struct Workload {
    std::string name;
    std::vector<BenchCall> calls;
    RecordedOffPathValues recorded;
};

volatile double sink = 0.0;

double estimateAll(double (*estimate)(const Vector&, double, int32_t), const Workload& w)
{
    double sum = 0.0;
    for (const BenchCall& c : w.calls) sum += estimate(c.point, c.power, c.limit);
    return sum;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (!(seconds > 0.0) || rounds < 1) {
        std::fprintf(stderr, "usage: estimator_timing [SECONDS [ROUNDS]]\n");
        return 2;
    }
    struct Row {
        const char* name;
        double (*estimate)(const Vector&, double, int32_t);  // null: the chain floor
    };
    const Row rows[] = {{"portable", mandelbulbDistance},
                        {"newlib-arcs", mandelbulbDistanceWithNewlibArcs},
                        {"scalar", mandelbulbDistanceWithScalarPortableMath},
                        {"system", mandelbulbDistanceWithSystemMath},
                        {"chain", nullptr}};
    constexpr int kRows = sizeof rows / sizeof rows[0];
    std::vector<Workload> workloads;
    for (int32_t limit : {1, 3, 16}) {
        Workload w{"limit" + std::to_string(limit), {}, {}};
        for (const Vector& p : benchPoints()) w.calls.push_back({p, 8.0, limit});
        workloads.push_back(w);
    }
    workloads.push_back({"mix-near", benchMix(BenchDistance::Near, BenchPowers::All), {}});
    workloads.push_back({"mix-far", benchMix(BenchDistance::Far, BenchPowers::All), {}});
    for (Workload& w : workloads) w.recorded = recordOffPathValues(w.calls);

    using Clock = std::chrono::steady_clock;
    std::vector<double> best(workloads.size() * kRows, 1e300);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t wi = 0; wi < workloads.size(); ++wi) {
            const Workload& w = workloads[wi];
            for (int ri = 0; ri < kRows; ++ri) {
                long long calls = 0;
                double elapsed = 0.0;
                const Clock::time_point start = Clock::now();
                do {
                    sink =
                        sink + (rows[ri].estimate ? estimateAll(rows[ri].estimate, w) : replayCriticalPath(w.recorded));
                    calls += static_cast<long long>(w.calls.size());
                    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                } while (elapsed < seconds / rounds);
                const double perCall = elapsed * 1e9 / static_cast<double>(calls);
                double& b = best[wi * kRows + static_cast<std::size_t>(ri)];
                b = perCall < b ? perCall : b;
            }
        }
    }
    for (int ri = 0; ri < kRows; ++ri) {
        for (std::size_t wi = 0; wi < workloads.size(); ++wi) {
            std::printf("estimator %s %s: %.2f ns per call\n", rows[ri].name, workloads[wi].name.c_str(),
                        best[wi * kRows + static_cast<std::size_t>(ri)]);
        }
    }
    return 0;
}
