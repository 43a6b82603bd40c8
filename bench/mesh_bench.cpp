// kxhost mesh on the real plug-in file against the same Distance calls made
// on their own: the mesher's whole cost (grid, bisection, normals, the
// tetrahedra, the file's bytes) over the cost of the evaluations it asks
// for, on 1, 4 and all cores, and how close to linear it scales.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "mesh_file.h"
#include "mesh_polygonizer.h"
#include "plugin_mesh_field.h"
#include "plugin_session.h"
#include "preview_node.h"

namespace {

// The recording run and BM_Mesh both take the grid from these two constants. If they differed, the
// replay would hold other points than the timed mesh asks for, and the printed ratio would compare
// unlike work.
constexpr int kResolution = 128;
constexpr double kBound = 1.2;

// The node is declared after the session it is created from, so it is destroyed first. The &&
// skips creating a node when the session did not open.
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

// Loaded on the first call and kept until exit, so fields may hold a reference to the node. A
// failed load is kept too: later callers see ok false and no second attempt is made.
LoadedPlugin& plugin()
{
    static LoadedPlugin loaded;
    return loaded;
}

// Passes every call on and keeps the points, batch by batch, for the replay.
class RecordingField : public MeshDistanceField {
public:
    explicit RecordingField(MeshDistanceField& field) : field_(field) {}
    // Rebuilds the layer's points with i running fastest, the layout in which PluginMeshField
    // fills values (row * n + i).
    bool evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure) override
    {
        std::vector<Vector> batch;
        for (int j = 0; j < grid.nodesPerAxis(); ++j) {
            for (int i = 0; i < grid.nodesPerAxis(); ++i)
                batch.push_back({grid.coordinate(i), grid.coordinate(j), grid.coordinate(k)});
        }
        batches.push_back(std::move(batch));
        return field_.evaluateLayer(grid, k, values, failure);
    }
    bool evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure) override
    {
        // Copies the points, because the replay reads them long after the caller's array may be
        // gone.
        batches.emplace_back(points, points + count);
        return field_.evaluatePoints(points, count, values, failure);
    }
    // One entry per call, in call order. The boundaries matter: a pool shares out one batch and
    // finishes it before the next, so merging batches would make the replay cheaper than the
    // mesher's own calls.
    std::vector<std::vector<Vector>> batches;

private:
    MeshDistanceField& field_;
};

// Meshes once on a one-thread field and hands out the same batches from then on. They stay empty
// when the plug-in did not load.
std::vector<std::vector<Vector>>& recordedBatches()
{
    static std::vector<std::vector<Vector>> batches;
    if (batches.empty() && plugin().ok) {
        PluginMeshField field(plugin().node, 8.0, 3.0, 1);
        RecordingField recording(field);
        std::FILE* vertices = std::tmpfile();
        std::FILE* triangles = std::tmpfile();
        MeshFileWriter writer(MeshFormat::Ply, vertices, triangles);
        MeshSettings settings;
        settings.grid.resolution = kResolution;
        settings.grid.bound = kBound;
        // Only the points asked for are wanted here, so the writer is never finished and its
        // scratch files are simply closed, which deletes them.
        polygonize(recording, settings, writer);
        std::fclose(vertices);
        std::fclose(triangles);
        batches = std::move(recording.batches);
    }
    return batches;
}

// Despite its name, seconds holds the adjusted real time of one iteration in the benchmark's unit,
// milliseconds here. evaluations holds a rate per second, not a count.
struct Timing {
    double seconds = 0;
    double evaluations = 0;
};
// Keyed by thread count, filled by RowReporter and read by main once the runs are over.
std::map<int, Timing> meshTimes, callTimes;

void BM_Mesh(benchmark::State& state)
{
    if (!plugin().ok) {
        state.SkipWithError("the plug-in file does not load");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    // Built before the timed loop, so starting the pool's threads is not charged to the mesh.
    PluginMeshField field(plugin().node, 8.0, 3.0, threads);
    long long evaluations = 0;
    for (auto _ : state) {
        std::FILE* vertices = std::tmpfile();
        std::FILE* triangles = std::tmpfile();
        std::FILE* output = std::tmpfile();
        MeshFileWriter writer(MeshFormat::Ply, vertices, triangles);
        MeshSettings settings;
        settings.grid.resolution = kResolution;
        settings.grid.bound = kBound;
        settings.threads = threads;
        const MeshOutcome outcome = polygonize(field, settings, writer);
        std::string error;
        // Inside the timed loop on purpose: putting the output file together is part of the
        // mesher's cost.
        writer.finish(output, error);
        evaluations += outcome.evaluations;
        for (std::FILE* file : {vertices, triangles, output}) std::fclose(file);
    }
    // kIsRate divides the total over all iterations by the elapsed time, which is wall time
    // because of UseRealTime. CPU time would hide how well the threads scale.
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

void BM_SameDistanceCalls(benchmark::State& state)
{
    if (!plugin().ok) {
        state.SkipWithError("the plug-in file does not load");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    // Fetched before the loop, since the first call runs a whole mesh.
    const std::vector<std::vector<Vector>>& batches = recordedBatches();
    PluginMeshField field(plugin().node, 8.0, 3.0, threads);
    std::vector<double> values;
    long long evaluations = 0;
    for (auto _ : state) {
        for (const std::vector<Vector>& batch : batches) {
            values.resize(batch.size());
            MeshFieldFailure failure;
            // Recorded layers go through evaluatePoints as well, so they are shared out in pieces
            // of points instead of rows. With 4 threads a batch of 4000 points gives 4000 / (4 *
            // 8) = 125 a piece, 32 pieces.
            field.evaluatePoints(batch.data(), batch.size(), values.data(), failure);
            evaluations += static_cast<long long>(batch.size());
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

// hardware_concurrency may return 0 when the count is unknown, hence the max. It stands above the
// registrations because they read it during static initialization, which runs in order within a
// file.
const int kAllCores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
// The best of five: on a shared machine a load that comes and goes would
// otherwise weigh on one side of the comparison alone.
BENCHMARK(BM_Mesh)->Arg(1)->Arg(4)->Arg(kAllCores)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
// Needs the same thread counts and time unit as BM_Mesh, because main pairs the two by thread
// count and divides their times.
BENCHMARK(BM_SameDistanceCalls)
    ->Arg(1)
    ->Arg(4)
    ->Arg(kAllCores)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

class RowReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("evaluations_per_s");
            auto threads = run.counters.find("threads");
            // Repetitions also produce aggregate rows such as mean and stddev. They must not enter
            // a best-of-five, and skipped benchmarks carry no counters.
            if (rate == run.counters.end() || threads == run.counters.end() || run.run_type != Run::RT_Iteration)
                continue;
            // rfind from position 0 can match only at the start, so this is a prefix test.
            const bool mesh = run.benchmark_name().rfind("BM_Mesh", 0) == 0;
            std::map<int, Timing>& times = mesh ? meshTimes : callTimes;
            const int count = static_cast<int>(threads->second.value);
            // The count check comes first because times[count] would insert a zero time that no
            // run could beat. Time and rate are taken from the same repetition. On a four-core
            // machine Arg(4) is registered twice and both share one entry.
            if (!times.count(count) || run.GetAdjustedRealTime() < times[count].seconds) {
                times[count] = Timing{run.GetAdjustedRealTime(), rate->second.value};
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nmesh at resolution %d (power 8, 3 iterations) against the same Distance calls on their own:\n",
                kResolution);
    for (const auto& entry : meshTimes) {
        // A command-line filter can leave out one side. With both present, 50 ms against 40 ms
        // prints 1.250 x.
        if (!callTimes.count(entry.first)) continue;
        std::printf("  %2d threads: mesh %.1f ms, the calls alone %.1f ms: %.3f x (target at most 1.25)\n", entry.first,
                    entry.second.seconds, callTimes[entry.first].seconds,
                    entry.second.seconds / callTimes[entry.first].seconds);
    }
    // Scaling needs the one-thread rate as its base. Four threads at 3.2 times that rate print 3.2
    // / 4 = 0.80 of linear. Where the calls lack a row, their figure is 0.
    if (meshTimes.count(1)) {
        for (const auto& entry : meshTimes) {
            if (entry.first == 1) continue;
            // The calls alone show what the machine gives at that many
            // threads (a shared machine gives less than its cores).
            const double calls = callTimes.count(1) && callTimes.count(entry.first)
                                     ? callTimes[entry.first].evaluations / callTimes[1].evaluations / entry.first
                                     : 0.0;
            std::printf("  scaling on %d threads: %.2f of linear (target 0.8); the calls alone %.2f\n", entry.first,
                        entry.second.evaluations / meshTimes[1].evaluations / entry.first, calls);
        }
    }
    return 0;
}
