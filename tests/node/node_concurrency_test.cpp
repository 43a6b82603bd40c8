/*
 * Computes a serial result for each sample on one instance, then lets eight threads evaluate the
 * same samples at once on three instances and compares. Threads write to rows of their own and the
 * checks wait for all joins, so the test needs no lock.
 */
#include <cmath>
#include <thread>
#include <vector>

#include "node_test_fixture.h"

namespace {

std::vector<HostSample> samplesAcrossTheFractal()
{
    std::vector<HostSample> samples;
    for (int i = 0; i < 2000; ++i) {
        const double t = i * 0.0031;
        // The power runs through 2 to 64 and the iterations through 0 to 17, one step beyond the
        // limits 1 and 16 at each end.
        samples.push_back(sampleAt(1.3 * std::sin(7 * t), 1.3 * std::cos(5 * t), 1.3 * std::sin(3 * t + 1),
                                   2.0 + (i % 63), (i % 18)));
    }
    return samples;
}

// Many threads on one instance, and on several instances, at once: the host
// may call evaluate like that, and each sample must get its serial result.
TEST_F(NodeTest, ConcurrentEvaluationsGiveTheSerialResults)
{
    const std::vector<HostSample> samples = samplesAcrossTheFractal();
    NodeInstance instances[3] = {createConnectedQuietly(), createConnectedQuietly(), createConnectedQuietly()};

    std::vector<double> serial;
    for (const HostSample& s : samples) {
        serial.push_back(distanceFor(instances[0], s));
    }

    const unsigned threadCount = 8;
    std::vector<std::vector<double>> results(threadCount, std::vector<double>(samples.size()));
    std::vector<std::vector<int>> setCounts(threadCount, std::vector<int>(samples.size()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        // Threads 4 to 7 take instances 1, 2, 0 and 1.
        threads.emplace_back([&, t] {
            // Threads 0-3 share one instance; the others spread over all three.
            NodeInstance instance = instances[t < 4 ? 0 : t % 3];
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    HostOutputSlot slot;
                    evaluateThrough(evaluateMandelbulbNode, instance, samples[i], fixedDistanceOutput(), slot);
                    results[t][i] = slot.value;
                    // Counts add up over the three rounds, so one set per evaluation gives 3,
                    // while the value kept is that of the last round.
                    setCounts[t][i] += slot.setCount.load();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (unsigned t = 0; t < threadCount; ++t) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // ASSERT stops at the first difference instead of reporting up to 16000 of them.
            ASSERT_EQ(results[t][i], serial[i]) << "thread " << t << ", sample " << i;
            ASSERT_EQ(setCounts[t][i], 3) << "thread " << t << ", sample " << i;
        }
    }
    for (NodeInstance instance : instances) {
        destroyMandelbulbNode(instance);
    }
}

}  // namespace
