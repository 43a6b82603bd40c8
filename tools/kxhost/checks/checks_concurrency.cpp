// The host evaluates one instance from many threads at once.
#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "checks.h"

namespace {

// Evaluates the samples on one thread first, then has many threads repeat them on the same
// instance and compares every value with the serial one.
void checkOneInstanceManyThreads(CheckContext& c)
{
    resetStandInHost();
    // Both inputs are connected before the module is brought up, so that power and iterations vary
    // from sample to sample along with the position.
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    PluginSession session;
    const SessionCloser closer(session);
    if (!c.bringUp(session)) return;
    standInHost().recording = false;
    const bool tracing = standInHost().tracing;
    standInHost().tracing = false;  // thousands of lines would say nothing
    NodeInstance instance = callCreate(session, standInNodeId(1));
    const OutputHandle distance = distanceOutputOf(standInNodeId(1));
    if (!c.expect(instance != nullptr, "create returned null")) {
        return;
    }

    // Positions stay within 1.4 of zero on each axis. Power runs from 2 to 64, and iterations from
    // 0 to 17, one step beyond the 1 to 16 the module must hold them to.
    std::vector<HostSample> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) * 0.0037;
        samples[i].position[0] = 1.4 * std::sin(7 * t);
        samples[i].position[1] = 1.4 * std::cos(5 * t);
        samples[i].position[2] = 1.4 * std::sin(3 * t + 1);
        samples[i].power = 2.0 + static_cast<double>(i % 63);
        samples[i].iterations = static_cast<double>(i % 18);
    }
    std::vector<double> serial(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        HostOutputSlot slot;
        session.handler.evaluate(instance, accessOf(samples[i]), distance, valueHandleOf(slot));
        serial[i] = slot.value;
    }

    // hardware_concurrency() may return 0 when the number is unknown; at least four threads are
    // used in any case.
    const unsigned threadCount = std::max(4u, std::thread::hardware_concurrency());
    // Each thread writes only the element with its own index, and the totals are read after the
    // joins, so no lock is needed.
    std::vector<int> mismatches(threadCount, 0);
    std::vector<int> badCounts(threadCount, 0);
    std::vector<std::thread> threads;
    // Threads the system refuses are kxhost's failure, not the module's:
    // the ones started are joined, and the check says it could not be made.
    std::string refused;
    for (unsigned t = 0; t < threadCount && refused.empty(); ++t) {
        try {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 2; ++round) {
                    for (std::size_t k = 0; k < samples.size(); ++k) {
                        // Threads start 97 samples apart: thread 1 at 97, thread 2 at 194. They
                        // work on different samples at once, yet the wrap-around still takes each
                        // through all 3000 per round.
                        const std::size_t i = (k + t * 97) % samples.size();
                        HostOutputSlot slot;
                        session.handler.evaluate(instance, accessOf(samples[i]), distance, valueHandleOf(slot));
                        if (slot.setCount.load() != 1) ++badCounts[t];
                        // Compared exactly, without tolerance. A NaN would count as a mismatch
                        // even if the serial value were NaN too.
                        if (slot.value != serial[i]) ++mismatches[t];
                    }
                }
            });
        } catch (const std::system_error& error) {
            refused = "could not start thread " + std::to_string(t + 1) + " of " + std::to_string(threadCount) + " (" +
                      error.what() + ")";
        }
    }
    // Must come before the instance is destroyed and before any return: the threads use the locals
    // here, and destroying a joinable std::thread terminates the process.
    for (std::thread& thread : threads) thread.join();
    if (!refused.empty()) {
        c.failSystem(refused);
        standInHost().tracing = tracing;
        callDestroy(session, instance);
        return;
    }
    // Every thread's counts are tested, but the context's detail keeps the first failure.
    for (unsigned t = 0; t < threadCount; ++t) {
        c.expect(mismatches[t] == 0, "thread " + std::to_string(t) + " of " + std::to_string(threadCount) + ": " +
                                         std::to_string(mismatches[t]) + " values differ from the serial ones");
        c.expect(badCounts[t] == 0, "thread " + std::to_string(t) + ": " + std::to_string(badCounts[t]) +
                                        " evaluations did not set the value exactly once");
    }
    standInHost().tracing = tracing;
    // Destroyed before the session closer runs at the end of the scope, while the module is still
    // loaded.
    callDestroy(session, instance);
}

}  // namespace

void addConcurrencyChecks(std::vector<Check>& checks)
{
    checks.push_back({"concurrency-one-instance", "concurrency",
                      "many threads evaluating one instance at once get the serial results, each set once",
                      checkOneInstanceManyThreads});
}
