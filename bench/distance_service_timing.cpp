// The distance service's cost: Distance for millions of points through a
// worker (shared memory, the worker's threads) beside the same evaluations
// made in this process on as many threads. Plain timing, best of five.
//   distance_service_timing [POINTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "distance_service.h"
#include "plugin_session.h"
#include "plugin_worker.h"
#include "seeded_random.h"
#include "stand_in_host.h"
#include "traced_calls.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Exit status: 3 when the worker does not start, 2 when the service or the plug-in session fails,
// 1 when the two sets of distances differ, 0 otherwise.
int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4000000;
    // Three doubles per point, x, y and z side by side; point i starts at index 3 * i.
    std::vector<double> points(count * 3);
    SeededRandom random(12345);
    for (double& value : points) value = random.uniform(-1.5, 1.5);
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is needed
    // for the stride below.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    PluginWorker worker;
    std::string error;
    if (!worker.start(KX_KXHOST_FILE, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    DistanceService service(worker);
    ServiceFailure failure;
    if (!service.open(KX_PLUGIN_FILE, 60.0, failure)) {
        std::fprintf(stderr, "%s\n", failure.what.c_str());
        return 2;
    }
    std::vector<double> through(count), here(count);
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The 8.0 and 3.0 must equal those given to sampleAt below, or the final comparison has no
        // meaning.
        if (!service.evaluate(points.data(), count, 8.0, 3.0, 0, through.data(), failure)) {
            std::fprintf(stderr, "%s\n", failure.what.c_str());
            return 2;
        }
        best = std::min(best, seconds(start));
    }
    service.close(failure);

    PluginSession session;
    if (!openPluginSession(KX_PLUGIN_FILE, session, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    const NodeInstance instance = callCreate(session, standInNodeId(1));
    const OutputHandle output = distanceOutputOf(standInNodeId(1));
    double bestHere = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Threads are started and joined inside the timed span, so their cost counts towards the
        // in-process figure.
        std::vector<std::thread> pool;
        for (unsigned part = 0; part < threads; ++part) {
            // part is captured by value because the loop changes it while earlier threads are
            // already running; the rest is by reference and outlives the join.
            pool.emplace_back([&, part] {
                // Each thread takes every threads-th point: with 8 threads, part 3 computes points
                // 3, 11, 19 and so on. No index belongs to two threads, so writing to here needs
                // no lock.
                for (std::size_t i = part; i < count; i += threads) {
                    const HostSample sample = sampleAt(points[i * 3], points[i * 3 + 1], points[i * 3 + 2], 8.0, 3.0);
                    HostOutputSlot slot;
                    session.handler.evaluate(instance, accessOf(sample), output, valueHandleOf(slot));
                    here[i] = slot.value;
                }
            });
        }
        // Joining must come before the clock is read, and before pool is destroyed, since
        // destroying a joinable thread terminates the program.
        for (std::thread& thread : pool) thread.join();
        bestHere = std::min(bestHere, seconds(start));
    }
    callDestroy(session, instance);
    closePluginSession(session);
    // An exact comparison without tolerance; a NaN equals nothing, so one in either list gives NO.
    const bool same = through == here;
    // Seconds become nanoseconds per point: 0.2 s for 4000000 points prints as 50.0 ns.
    std::printf("%zu points, %u threads: through the worker %.3f s (%.1f ns a point), in this process %.3f s "
                "(%.1f ns a point); the same distances: %s\n",
                count, threads, best, best * 1e9 / count, bestHere, bestHere * 1e9 / count, same ? "yes" : "NO");
    return same ? 0 : 1;
}
