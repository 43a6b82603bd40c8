// Batches of Distance evaluations through the plug-in, in a worker: the
// service that overshoot uses and that a mesh command is to use.
//
// kxhost's side:
//   PluginWorker worker; worker.start(selfPath, error);    // plugin_worker.h
//   DistanceService service(worker);
//   service.open(modulePath, failure)      // the load probe and a node with
//                                          // N and Iterations connected
//   service.evaluate(points, count, power, iterations, threads, distances, failure)
//       points: count x (x, y, z) doubles; distances: count doubles, in the
//       points' order. Any count: the service cuts it into batches of at
//       most kDistanceBatchPoints that travel through shared memory (24
//       bytes a point in, 8 out; no copy through a pipe), each evaluated on
//       `threads` threads of the worker's (0: one a core).
//   A worker that dies, or an evaluation that sets Distance other than
//   once, ends the service: `failure` then says what, and `failure.point`
//   at which point (an index into `points`; -1 where the worker died
//   outside a point).
//
// The worker's side is runDistanceBatch() below, which commands/ wires to
// the plug-in through a DistanceEvaluator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin_worker.h"
#include "worker_side.h"

constexpr std::size_t kDistanceBatchPoints = 1 << 20;

// How long the module's last calls may take before kxhost ends the worker.
constexpr double kLastCallsSeconds = 60.0;

struct ServiceFailure {
    // The one line (without the path): "the module crashed (SIGSEGV,
    // segmentation fault)", "the module set Distance 2 times instead of
    // once", a refused file's reason.
    std::string what;
    long long point = -1;
    bool systemFailure = false;  // kxhost's own means (exit status 3)
    bool workerDied = false;     // the worker ended (or broke its channel) during the batch
    std::string output;          // the end of what the worker printed
};

class DistanceService {
public:
    explicit DistanceService(PluginWorker& worker) : worker_(worker) {}
    // The load probe (with its time limit `loadSeconds`), then a session
    // with one node whose N and Iterations are connected.
    bool open(const std::string& modulePath, double loadSeconds, ServiceFailure& failure);
    bool evaluate(const double* points, std::size_t count, double power, double iterations, int threads,
                  double* distances, ServiceFailure& failure);
    // Without the copies, for callers that make many points at once: the
    // place for `count` (at most kDistanceBatchPoints) points, x y z each,
    // in shared memory; then evaluateInPlace() evaluates what was written
    // there and returns the distances (valid until the next call), or
    // null with `failure` (its point an index into the batch).
    double* pointsInPlace(std::size_t count, ServiceFailure& failure) { return pointsInPlace(0, count, failure); }
    const double* evaluateInPlace(std::size_t count, double power, double iterations, int threads,
                                  ServiceFailure& failure);
    // The same in two places (`place` 0 or 1), so that a caller makes the
    // next batch while the worker evaluates one: start() hands a place's
    // batch to the worker, finish() waits for its distances. Places are
    // finished in the order they were started. The shared memory may move
    // when a place grows: have both places, at their largest, before the
    // first start().
    double* pointsInPlace(int place, std::size_t count, ServiceFailure& failure);
    bool start(int place, std::size_t count, double power, double iterations, int threads, ServiceFailure& failure);
    const double* finish(int place, ServiceFailure& failure);

    // Closes the session: the worker makes the module's last calls (every
    // node's destroy, then shutdown, then its destructors) and must end by
    // itself with exit status 0 within `lastCallsSeconds`; false with
    // `failure` otherwise (a crash, another status, a hang).
    bool close(ServiceFailure& failure, double lastCallsSeconds = kLastCallsSeconds);

private:
    char* placeAt(int place) const;
    PluginWorker& worker_;
    SharedBlock* block_ = nullptr;
    std::size_t counts_[2] = {0, 0};
    bool sent_[2] = {false, false};
};

// What the worker side calls for each point, from any number of threads.
struct DistanceEvaluator {
    void* context = nullptr;
    // The Distance at (x, y, z), and how often the module set it.
    double (*at)(void* context, double x, double y, double z, double power, double iterations, int& setCount) = nullptr;
};

// Worker side of kFrameDistances: evaluates the batch in the shared block
// and replies kFrameBatchDone.
bool runDistanceBatch(WorkerContext& context, const Frame& frame, const DistanceEvaluator& evaluator);

// How a worker's death or a broken channel reads, with the item it was on
// ("point 12: ").
void describeWorkerFailure(const PluginWorker& worker, PluginWorker::Wait wait, ServiceFailure& failure);

// The load probe in `worker`, started already: empty when the file
// loads and its record is sound; otherwise the line why, and
// `systemFailure`/`hung` as the case is. `loadSeconds` bounds the load.
std::string probeInWorker(PluginWorker& worker, const std::string& modulePath, double loadSeconds, bool& systemFailure);
