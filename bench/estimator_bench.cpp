// Time per call of the estimator and of node evaluation, against the floor
// the C library sets. Prints the ratios after Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_points.h"
#include "library_floor.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_node.h"
#include "trivial_host.h"

namespace {

constexpr double kPower = 8.0;

const std::vector<Vector>& points()
{
    static const std::vector<Vector> p = benchPoints();
    return p;
}

void reportPerCall(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points().size()));
}

void runEstimator(benchmark::State& state, double (*estimate)(const Vector&, double, int32_t))
{
    const int32_t limit = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (const Vector& p : points()) {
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
    const RecordedLibraryCalls calls = recordLibraryCalls(points(), kPower, limit);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replayLibraryCalls(calls));
    }
    reportPerCall(state);
}

void BM_NodeEvaluate(benchmark::State& state)
{
    const double limit = static_cast<double>(state.range(0));
    std::vector<TrivialSample> samples;
    for (const Vector& p : points()) {
        samples.push_back({p, kPower, limit});
    }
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

BENCHMARK(BM_Estimator)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_EstimatorScalarPortableMath)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_EstimatorSystemMath)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_LibraryFloor)->Arg(1)->Arg(3)->Arg(16);
BENCHMARK(BM_NodeEvaluate)->Arg(1)->Arg(3)->Arg(16);

// Keeps every run's time per call, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // With repetitions, the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                nanosecondsPerCall[run.run_name.str()] =
                    run.GetAdjustedRealTime() / static_cast<double>(points().size());
            }
        }
    }
    std::map<std::string, double> nanosecondsPerCall;
};

} // namespace

int main(int argc, char** argv)
{
    // Unless told otherwise: repetitions in random order, medians reported,
    // which keeps a busy machine from deciding the ratios.
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    char minTime[] = "--benchmark_min_time=0.1";
    arguments.insert(arguments.begin() + 1, {repetitions, interleave, aggregatesOnly, minTime});
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.nanosecondsPerCall;
    std::printf("\nns per call, power 8, %zu points with |p| <= 1.5\n", points().size());
    std::printf("%-6s %12s %12s %12s %12s %12s %14s %14s %14s %14s\n", "limit", "glibc est.", "scalar", "paired",
                "floor", "node", "scalar/glibc", "paired/glibc", "paired/floor", "node/paired");
    for (const char* limit : {"1", "3", "16"}) {
        const std::string g = std::string("BM_EstimatorSystemMath/") + limit;
        const std::string sc = std::string("BM_EstimatorScalarPortableMath/") + limit;
        const std::string e = std::string("BM_Estimator/") + limit;
        const std::string f = std::string("BM_LibraryFloor/") + limit;
        const std::string n = std::string("BM_NodeEvaluate/") + limit;
        if (!t.count(g) || !t.count(sc) || !t.count(e) || !t.count(f) || !t.count(n)) {
            continue;
        }
        std::printf("%-6s %12.2f %12.2f %12.2f %12.2f %12.2f %14.3f %14.3f %14.3f %14.3f\n", limit, t[g], t[sc], t[e],
                    t[f], t[n], t[sc] / t[g], t[e] / t[g], t[e] / t[f], t[n] / t[e]);
    }
    std::printf("\"paired\" is the plug-in's estimator (two-lane pow and sin/cos), \"scalar\" the same math one call\n"
                "at a time; the floor replays the paired estimator's library calls alone.\n"
                "targets: paired/glibc <= 0.80 (stretch 0.70), node/paired <= 1.05\n");
    return 0;
}
