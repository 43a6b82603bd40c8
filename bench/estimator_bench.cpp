// Time per call of the estimator and of node evaluation, against the floor
// the C library sets. Prints the ratios after Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_points.h"
#include "chain_floor.h"
#include "library_floor.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_node.h"
#include "per_call_reporter.h"
#include "trivial_host.h"

namespace {

// The power of every row outside the mixes. The printed table heading says "power 8" in plain text
// and has to be changed along with it.
constexpr double kPower = 8.0;

// Built on first use and kept, so the fixed-power rows all run over the same points in the same
// order.
const std::vector<Vector>& points()
{
    static const std::vector<Vector> p = benchPoints();
    return p;
}

void reportPerCall(benchmark::State& state)
{
    // One iteration is a pass over all points, not one call: 10 iterations over 4096 points count
    // as 40960 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points().size()));
}

// The estimator comes in as a function pointer, so the variants share one loop and differ only in
// the function called. The limit is the benchmark's argument.
void runEstimator(benchmark::State& state, double (*estimate)(const Vector&, double, int32_t))
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (const Vector& p : points()) {
            // Without a use of the result the compiler could drop calls whose value nobody reads.
            benchmark::DoNotOptimize(estimate(p, kPower, limit));
        }
    }
    reportPerCall(state);
}

void BM_Estimator(benchmark::State& state)
{
    runEstimator(state, mandelbulbDistance);
}

void BM_EstimatorScalarPortableMath(benchmark::State& state)
{
    runEstimator(state, mandelbulbDistanceWithScalarPortableMath);
}

void BM_EstimatorSystemMath(benchmark::State& state)
{
    runEstimator(state, mandelbulbDistanceWithSystemMath);
}

void BM_LibraryFloor(benchmark::State& state)
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    // Recording happens before the timed loop, so only the replay is measured.
    const RecordedLibraryCalls calls = recordLibraryCalls(points(), kPower, limit);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replayLibraryCalls(calls));
    }
    reportPerCall(state);
}

void BM_ChainFloor(benchmark::State& state)
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    std::vector<BenchCall> calls;
    for (const Vector& p : points()) {
        calls.push_back({p, kPower, limit});
    }
    // This also checks the replay against the estimator and aborts on a mismatch, so a row that
    // appears has passed that check. It stays outside the timed loop.
    const RecordedOffPathValues recorded = recordOffPathValues(calls);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replayCriticalPath(recorded));
    }
    reportPerCall(state);
}

// Times the same points through the node's evaluate function. Samples are prepared beforehand, so
// the loop covers only making the handles and evaluating. The limit is kept as a double here,
// unlike in the estimator rows.
void BM_NodeEvaluate(benchmark::State& state)
{
    const double limit = static_cast<double>(state.range(0));
    std::vector<TrivialSample> samples;
    for (const Vector& p : points()) {
        samples.push_back({p, kPower, limit});
    }
    // The library may call this function several times while it looks for an iteration count; each
    // call creates its own instance and destroys it after the loop.
    NodeInstance instance = createTrivialHostInstance();
    const OutputHandle output = trivialDistanceOutput();
    double slot = 0.0;
    for (auto _ : state) {
        for (const TrivialSample& s : samples) {
            evaluateMandelbulbNode(instance, accessFor(s), output, slotFor(slot));
            benchmark::DoNotOptimize(slot);
        }
    }
    destroyTrivialHostInstance(instance);
    reportPerCall(state);
}

// The library appends the argument to the name, as in "BM_Estimator/3". main looks results up
// under these names, so its list of limits must match the arguments here.
BENCHMARK(BM_Estimator)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_EstimatorScalarPortableMath)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_EstimatorSystemMath)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_LibraryFloor)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_ChainFloor)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_NodeEvaluate)->Arg(1)->Arg(3)->Arg(16);

// The mix of powers and limits: each workload of calls with each set of
// functions, and the chain floor of the plug-in's estimator on it.
struct MixWorkload {
    // Serves as the end of the benchmark's name, as the key for looking up its result and as the
    // label in the table, so it must be unique.
    const char* name;
    BenchDistance distance;
    BenchPowers powers;
};
const MixWorkload kMixWorkloads[] = {
    {"near", BenchDistance::Near, BenchPowers::All},
    {"far", BenchDistance::Far, BenchPowers::All},
    {"near, powers up to 8", BenchDistance::Near, BenchPowers::UpTo8},
    {"near, powers above 8", BenchDistance::Near, BenchPowers::Above8},
    {"near, fractional powers", BenchDistance::Near, BenchPowers::Fractional},
};

// Like runEstimator, but power and limit change from call to call, and the items are counted from
// the calls themselves.
void runMix(benchmark::State& state, const std::vector<BenchCall>& calls,
            double (*estimate)(const Vector&, double, int32_t))
{
    for (auto _ : state) {
        for (const BenchCall& c : calls) {
            benchmark::DoNotOptimize(estimate(c.point, c.power, c.limit));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * calls.size()));
}

// Registers three rows for each workload: system math, the plug-in's estimator and the chain
// floor. It has to run before the benchmarks do, since main reads these rows by name afterwards.
void registerMixBenchmarks()
{
    for (const MixWorkload& w : kMixWorkloads) {
        const std::vector<BenchCall> calls = benchMix(w.distance, w.powers);
        // The calls are captured by value because the lambda runs long after this loop's local
        // vector is gone.
        benchmark::RegisterBenchmark((std::string("BM_Mix/glibc/") + w.name).c_str(), [calls](benchmark::State& s) {
            runMix(s, calls, mandelbulbDistanceWithSystemMath);
        });
        benchmark::RegisterBenchmark((std::string("BM_Mix/paired/") + w.name).c_str(),
                                     [calls](benchmark::State& s) { runMix(s, calls, mandelbulbDistance); });
        benchmark::RegisterBenchmark((std::string("BM_Mix/floor/") + w.name).c_str(), [calls](benchmark::State& s) {
            // Recorded on entry and outside the timed loop, so neither the recording nor its check
            // enters the figure.
            const RecordedOffPathValues recorded = recordOffPathValues(calls);
            for (auto _ : s) {
                benchmark::DoNotOptimize(replayCriticalPath(recorded));
            }
            s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * calls.size()));
        });
    }
}

// The targets of every row: the paired estimator's time against glibc's
// and against the chain floor of its own functions.
constexpr double kGlibcTarget = 0.65;
// Allows the estimator ten percent above its floor: 110 ns against a floor of 100 ns still meets
// it.
constexpr double kChainTarget = 1.10;

// Both limits are inclusive, and the verdict is text only: ratios of 0.60 and 1.15 give "glibc
// met, chain MISSED" without changing the exit status.
std::string verdicts(double toGlibc, double toChain)
{
    return std::string(toGlibc <= kGlibcTarget ? "glibc met" : "glibc MISSED") + ", " +
           (toChain <= kChainTarget ? "chain met" : "chain MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    registerMixBenchmarks();
    if (!initializeBenchmarksForABusyMachine(argc, argv)) {
        return 1;
    }
    // One count serves every row, which holds because each benchmark here makes kBenchPointCount
    // calls per iteration. A workload of another size would need its own count.
    PerCallReporter reporter(kBenchPointCount);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.nanosecondsPerCall;
    std::printf("\nns per call, power 8, %zu points with |p| <= 1.5\n", points().size());
    std::printf("%-6s %12s %12s %12s %12s %12s %12s %14s %14s %14s %14s  %s\n", "limit", "glibc est.", "scalar",
                "paired", "floor", "chain floor", "node", "scalar/glibc", "paired/glibc", "paired/chain", "node/paired",
                "targets");
    // These strings complete the names of the registered rows; a limit without a matching Arg is
    // skipped silently.
    for (const char* limit : {"1", "3", "16"}) {
        const std::string g = std::string("BM_EstimatorSystemMath/") + limit;
        const std::string sc = std::string("BM_EstimatorScalarPortableMath/") + limit;
        const std::string e = std::string("BM_Estimator/") + limit;
        const std::string f = std::string("BM_LibraryFloor/") + limit;
        const std::string c = std::string("BM_ChainFloor/") + limit;
        const std::string n = std::string("BM_NodeEvaluate/") + limit;
        // A filter on the command line can leave rows out. Checking first matters because
        // operator[] would insert a zero for a missing name, and the ratios would then divide by
        // it.
        if (!t.count(g) || !t.count(sc) || !t.count(e) || !t.count(f) || !t.count(c) || !t.count(n)) {
            continue;
        }
        // In each ratio the first-named time is divided by the second, so smaller is better for
        // the first: 60 ns paired against 100 ns glibc prints 0.600.
        std::printf("%-6s %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f %14.3f %14.3f %14.3f %14.3f  %s\n", limit, t[g],
                    t[sc], t[e], t[f], t[c], t[n], t[sc] / t[g], t[e] / t[g], t[e] / t[c], t[n] / t[e],
                    verdicts(t[e] / t[g], t[e] / t[c]).c_str());
    }
    std::printf("\"paired\" is the plug-in's estimator (two-lane pow and sin/cos), \"scalar\" the same math one call\n"
                "at a time; \"floor\" replays the paired estimator's library calls alone, independent of each other;\n"
                "\"chain floor\" its critical path alone (sqrt, division, acos and atan2, sine/cosine pair, orbit\n"
                "point, log), every call waiting for the one before.\n"
                "targets: paired/glibc <= %.2f, paired/chain <= %.2f\n",
                kGlibcTarget, kChainTarget);

    std::printf("\nns per call, mix of powers 2 to 64 (integer and fractional, half each), limits 1 to 16,\n"
                "%zu calls; near: |p| <= 1.5, far: 2 <= |p| <= 8\n",
                kBenchPointCount);
    std::printf("%-26s %12s %12s %12s %14s %14s  %s\n", "mix", "glibc est.", "paired", "chain floor", "paired/glibc",
                "paired/chain", "targets");
    // The names are put together exactly as in registerMixBenchmarks; a change to a prefix there
    // must be made here too, or the row vanishes from the table.
    for (const MixWorkload& w : kMixWorkloads) {
        const std::string g = std::string("BM_Mix/glibc/") + w.name;
        const std::string e = std::string("BM_Mix/paired/") + w.name;
        const std::string c = std::string("BM_Mix/floor/") + w.name;
        if (!t.count(g) || !t.count(e) || !t.count(c)) {
            continue;
        }
        std::printf("%-26s %12.2f %12.2f %12.2f %14.3f %14.3f  %s\n", w.name, t[g], t[e], t[c], t[e] / t[g],
                    t[e] / t[c], verdicts(t[e] / t[g], t[e] / t[c]).c_str());
    }
    std::printf("targets: paired/glibc <= %.2f, paired/chain <= %.2f\n", kGlibcTarget, kChainTarget);
    return 0;
}
