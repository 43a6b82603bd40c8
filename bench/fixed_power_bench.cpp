// The power-8 estimate written out for that one power (complex powers by
// repeated squaring, double precision, no trigonometry) beside the node's
// estimator on the same points: the anchor of what a hand-specialised
// power costs, against which the node's exact arithmetic is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_points.h"
#include "fixed_power_mandelbulb.h"
#include "mandelbulb_distance.h"
#include "per_call_reporter.h"

namespace {

// Both benchmarks read this one list, so their ratio compares work on identical points.
const std::vector<Vector>& points()
{
    static const std::vector<Vector> p = benchPoints();
    return p;
}

void reportPerCall(benchmark::State& state)
{
    // Counts single estimates, since each iteration covers the whole list.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points().size()));
}

// The power is passed as an ordinary argument, as for an estimator that accepts any power.
void BM_NodeEstimatorPower8(benchmark::State& state)
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (const Vector& p : points()) benchmark::DoNotOptimize(mandelbulbDistance(p, 8.0, limit));
    }
    reportPerCall(state);
}

// Here the power is a template argument, fixed when the program is compiled; points, limits and
// loop match the benchmark above.
void BM_FixedPowerMandelbulbDistance8(benchmark::State& state)
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (const Vector& p : points()) benchmark::DoNotOptimize(fixedPowerMandelbulbDistance<8>(p, limit));
    }
    reportPerCall(state);
}

// Both rows need the same arguments, because main prints a limit only when it finds both results.
BENCHMARK(BM_NodeEstimatorPower8)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_FixedPowerMandelbulbDistance8)->Arg(1)->Arg(3)->Arg(16);

}  // namespace

int main(int argc, char** argv)
{
    if (!initializeBenchmarksForABusyMachine(argc, argv)) return 1;
    // Asking for the size also builds the points, so that work is done before any timing starts.
    PerCallReporter reporter(points().size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.nanosecondsPerCall;
    std::printf("\nns per call, power 8, %zu points with |p| <= 1.5\n", points().size());
    std::printf("%-6s %14s %14s %14s\n", "limit", "node", "fixed power 8", "fixed/node");
    for (const char* limit : {"1", "3", "16"}) {
        const std::string node = std::string("BM_NodeEstimatorPower8/") + limit;
        const std::string fixed = std::string("BM_FixedPowerMandelbulbDistance8/") + limit;
        // Skips limits that a command-line filter left out, before operator[] could insert zeros
        // for them.
        if (!t.count(node) || !t.count(fixed)) continue;
        // A last column below 1 means the fixed power is faster: 25 ns against 100 ns prints
        // 0.250.
        std::printf("%-6s %14.2f %14.2f %14.3f\n", limit, t[node], t[fixed], t[fixed] / t[node]);
    }
    std::printf("\"node\" is the plug-in's estimator (its single-precision stores and trigonometry, the same bits\n"
                "everywhere); \"fixed power 8\" the trigonometry-free double-precision estimate of the toolkit.\n");
    return 0;
}
