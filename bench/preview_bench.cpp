// Preview rendering through the plug-in file's evaluate, on one thread and
// on all cores: evaluations per second, and how close to linear it scales.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "plugin_session.h"
#include "preview_node.h"
#include "preview_renderer.h"

namespace {

// Opens the session first and creates the node from it. Members are destroyed in reverse, so the
// node goes before its session.
struct LoadedPlugin {
    PluginSession session;
    PreviewNode node;
    bool ok = false;
    LoadedPlugin()
    {
        std::string error;
        ok = openPluginSession(KX_PLUGIN_FILE, session, error) && createPreviewNode(session, node);
        if (!ok) std::fprintf(stderr, "%s: %s\n", KX_PLUGIN_FILE, error.c_str());
    }
};

// A single load shared by every run of the benchmark. A failure is remembered, and each run then
// reports it and skips.
LoadedPlugin& plugin()
{
    static LoadedPlugin loaded;
    return loaded;
}

// Thread count to rate, written by ScalingReporter and read by main.
std::map<int, double> evaluationsPerSecond;

void BM_Preview(benchmark::State& state)
{
    if (!plugin().ok) {
        state.SkipWithError("the plug-in file does not load");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    // One tile whose last two numbers equal the image size below. Change them together.
    const std::vector<TileSettings> tiles = {{8.0, 3.0, 0, 0, 200, 150}};
    RenderImage image;
    image.resize(200, 150);
    long long evaluations = 0;
    for (auto _ : state) {
        // Each pass gets a fresh progress object, while the image is reused so that its allocation
        // stays out of the timing.
        RenderProgress progress;
        evaluations +=
            renderTiles(evaluatePreviewNode, &plugin().node, CameraSettings{}, tiles, threads, image, progress);
    }
    // The summed evaluations of all iterations over wall time, so more threads show up as a higher
    // rate.
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

// At least 1 even when the core count is unknown, since main divides by it.
const int kAllCores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
BENCHMARK(BM_Preview)->Arg(1)->Arg(kAllCores)->UseRealTime()->Unit(benchmark::kMillisecond);

class ScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("evaluations_per_s");
            auto threads = run.counters.find("threads");
            // Takes plain iteration runs and leaves out aggregates. A later run with the same
            // thread count overwrites the earlier one.
            if (rate != run.counters.end() && threads != run.counters.end() && run.run_type == Run::RT_Iteration) {
                evaluationsPerSecond[static_cast<int>(threads->second.value)] = rate->second.value;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both rows must exist, as a filter may drop one. On 8 cores, 6.4 times the one-thread rate
    // gives 6.4 / 8 = 0.80. On a single core both lookups find the same entry and the result is
    // 1.00.
    if (evaluationsPerSecond.count(1) && evaluationsPerSecond.count(kAllCores)) {
        const double one = evaluationsPerSecond[1];
        const double all = evaluationsPerSecond[kAllCores];
        std::printf("\npreview: %.3g evaluations/s on 1 thread, %.3g on %d; scaling %.2f of linear (target 0.8)\n", one,
                    all, kAllCores, all / one / kAllCores);
    }
    return 0;
}
