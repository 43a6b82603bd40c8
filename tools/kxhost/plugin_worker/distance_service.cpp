/*
 * Holds both ends of evaluating distances in a separate worker process. On the host's side,
 * DistanceService opens the plug-in in the worker, puts batches of points in shared memory, sends
 * a frame for each and waits for the reply; on the worker's side, runDistanceBatch spreads the
 * points over threads and writes the distances into the same block. Frames carry only the
 * parameters and the outcome. The block's header tells which point was wrong or in work, and stays
 * readable when the worker dies. The order is open, then batches, then close.
 */
#include "distance_service.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "message_text.h"
#include "work_in_flight.h"
#include "wrong_set_count.h"

namespace {

// The shared block of a batch: the notes of work in flight, then the
// points, then the distances.
struct BatchHeader {
    WorkInFlight inFlight;
    std::atomic<std::int64_t> next{0};      // the next chunk a thread takes
    std::atomic<std::int64_t> wrongAt{-1};  // the lowest point whose Distance was set other than once
    std::atomic<std::int32_t> wrongCount{0};
    std::atomic<std::int32_t> stop{0};
};
// Rounded up to a multiple of 64, so the doubles behind the header are aligned: a header of 100
// bytes would take 128.
constexpr std::size_t kHeaderBytes = (sizeof(BatchHeader) + 63) / 64 * 64;
// Threads take points in runs of this length: 2000 points make four chunks, the last one from 1536
// to 1999.
constexpr std::int64_t kChunkPoints = 512;

// Four doubles a point: three coordinates, then one distance. All the points come first and all
// the distances after them, so 10 points need 320 bytes behind the header.
std::size_t blockBytes(std::size_t count)
{
    return kHeaderBytes + count * 4 * sizeof(double);
}

// How long a worker may take to say hello (kxhost's own code, before the
// plug-in): a minute, far more than any start takes.
constexpr double kWorkerHelloSeconds = 60.0;

}  // namespace

// For waits that brought no usable frame. Sets only the reason and the worker's output; whether
// the system is to blame, and which point failed, is for the caller to fill in.
void describeWorkerFailure(const PluginWorker& worker, PluginWorker::Wait wait, ServiceFailure& failure)
{
    if (wait == PluginWorker::Wait::Broken) {
        failure.what = "the plug-in wrote into kxhost's channel with its worker";
    } else if (wait == PluginWorker::Wait::TimedOut) {
        failure.what = "did not answer in time";
    } else {
        failure.what = describeWorkerEnd(worker.end());
    }
    failure.output = worker.output();
}

// Returns an empty string on success, else the reason. `systemFailure` separates faults of the
// system or of kxhost's start from those of the plug-in: it is set when the hello does not come,
// or when the worker itself reports a system failure.
std::string probeInWorker(PluginWorker& worker, const std::string& modulePath, double loadSeconds, bool& systemFailure)
{
    systemFailure = false;
    Frame frame;
    // The worker's hello first: a worker that ends before it never ran
    // kxhost's code (exec failed, the system refused it memory). The hello
    // comes before the plug-in is loaded, so the load's limit does not
    // bound it: starting a process takes seconds on a loaded machine (and
    // under Wine), whatever the plug-in.
    PluginWorker::Wait wait = worker.receive(frame, std::max(loadSeconds, kWorkerHelloSeconds));
    if (wait != PluginWorker::Wait::Frame || frame.kind != kFrameHello) {
        systemFailure = true;
        // No plug-in code has run yet: how the process ended is kxhost's
        // (an exec that failed, a refused start), not the plug-in's doing.
        std::string what;
        if (wait == PluginWorker::Wait::TimedOut) {
            what = "it did not answer in time";
        } else if (wait == PluginWorker::Wait::Broken || wait == PluginWorker::Wait::Frame) {
            what = "it wrote something else than its hello";
        } else {
            what = describeWorkerEndBeforeItsHello(worker.end());
        }
        worker.stop();
        return "could not start kxhost as a worker (" + what + ")";
    }
    // If the send fails, the worker is probably ending; a receive of one second still picks up a
    // last frame or the way it ended, which explains more than the failed send.
    wait = worker.send(kFrameProbe, modulePath) ? worker.receive(frame, loadSeconds) : worker.receive(frame, 1.0);
    std::string why;
    if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameDone) return std::string();
    if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameRefused) {
        // The loader's words may quote the path, a newline in it included.
        why = messageText(frame.payload, quoting::kOneLine);
    } else if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameSystem) {
        systemFailure = true;
        return frame.payload;
    } else if (wait == PluginWorker::Wait::TimedOut) {
        worker.stop();
        char text[96];
        std::snprintf(text, sizeof text, "did not finish loading within %g s (hung?)", loadSeconds);
        why = text;
    } else if (wait == PluginWorker::Wait::Frame) {
        why = "the worker answered the load probe with frame " + std::to_string(frame.kind);
    } else {
        ServiceFailure failure;
        describeWorkerFailure(worker, wait, failure);
        why = failure.what + " while loading";
    }
    // The loader's complaint, where the reason does not already quote it.
    const std::string said = lastLineOf(worker.output());
    if (!said.empty() && why.find(said) == std::string::npos)
        why += " (it printed " + messageText(said, quoting::kQuotedField.upTo(160)) + ")";
    return why;
}

// Loads the plug-in in two steps: the probe, which has a time limit, then the open request. Must
// succeed before any batch is started.
bool DistanceService::open(const std::string& modulePath, double loadSeconds, ServiceFailure& failure)
{
    bool systemFailure = false;
    const std::string why = probeInWorker(worker_, modulePath, loadSeconds, systemFailure);
    if (!why.empty()) {
        failure.what = why;
        failure.systemFailure = systemFailure;
        return false;
    }
    PayloadWriter open;
    open.text(modulePath).u32(0 /* distances: N and Iterations connected */).u32(0 /* no trace */);
    Frame frame;
    // Starts as Ended, so that a failed send falls through to describeWorkerFailure as a worker
    // that is gone.
    PluginWorker::Wait wait = PluginWorker::Wait::Ended;
    if (worker_.send(kFrameOpen, open.bytes())) wait = worker_.receive(frame, -1);
    if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameDone) return true;
    if (wait == PluginWorker::Wait::Frame) {
        failure.what = frame.payload;
        failure.systemFailure = frame.kind == kFrameSystem;
        return false;
    }
    describeWorkerFailure(worker_, wait, failure);
    return false;
}

// Two places of the largest batch each, one after the other.
constexpr std::size_t kPlaceBytes = (kHeaderBytes + kDistanceBatchPoints * 4 * sizeof(double) + 63) / 64 * 64;

// Needs a block from pointsInPlace. The address follows block_, so one kept from before must not
// be used after the block was replaced.
char* DistanceService::placeAt(int place) const
{
    return static_cast<char*>(block_->address) + static_cast<std::size_t>(place) * kPlaceBytes;
}

// Gives the address where the caller writes count * 3 doubles. Asking for place 1 requests a block
// that also covers the whole of place 0, because a place's offset is fixed by the largest batch,
// not by this one.
double* DistanceService::pointsInPlace(int place, std::size_t count, ServiceFailure& failure)
{
    std::string error;
    if (count > kDistanceBatchPoints || place < 0 || place > 1) {
        failure.what = "a batch of more than " + std::to_string(kDistanceBatchPoints) + " points";
        failure.systemFailure = true;
        return nullptr;
    }
    // As much as this batch needs: a single batch of a few points costs
    // little memory.
    block_ = worker_.shared(static_cast<std::size_t>(place) * kPlaceBytes + blockBytes(count), error);
    if (block_ == nullptr) {
        failure.what = error;
        failure.systemFailure = true;
        return nullptr;
    }
    return reinterpret_cast<double*>(placeAt(place) + kHeaderBytes);
}

// Sends a batch without waiting, so the caller can fill the other place meanwhile; finish collects
// the result. The points must be in place before this call, since the worker may read them as soon
// as the frame arrives.
bool DistanceService::start(int place, std::size_t count, double power, double iterations, int threads,
                            ServiceFailure& failure)
{
    if (pointsInPlace(place, count, failure) == nullptr) return false;
    // A fresh header for each batch: a `stop` or `wrongAt` left from the last one would end this
    // batch at once or blame the wrong point.
    BatchHeader* header = new (placeAt(place)) BatchHeader;
    header->inFlight.clear();
    PayloadWriter task;
    // The order and the widths must match the reads at the top of runDistanceBatch. A negative
    // thread count is sent as 0, which lets the worker choose.
    task.u64(block_->size).u64(block_->ticket).u64(static_cast<std::uint64_t>(place) * kPlaceBytes).u64(count);
    task.f64(power).f64(iterations).u32(static_cast<std::uint32_t>(std::max(0, threads)));
    counts_[place] = count;
    // A failed send is not reported here: start still returns true, and finish sees the flag and
    // describes the worker's end.
    sent_[place] = worker_.send(kFrameDistances, task.bytes());
    return true;
}

// Waits for the batch started in `place` and returns its distances inside the shared block, to be
// used before the place is filled again. The reply names no place, so with both places under way,
// finish must be called in the order of the starts.
const double* DistanceService::finish(int place, ServiceFailure& failure)
{
    BatchHeader* header = reinterpret_cast<BatchHeader*>(placeAt(place));
    const double* out = reinterpret_cast<const double*>(placeAt(place) + kHeaderBytes) + counts_[place] * 3;
    Frame frame;
    PluginWorker::Wait wait = PluginWorker::Wait::Ended;
    if (sent_[place]) wait = worker_.receive(frame, -1);
    sent_[place] = false;
    if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameBatchDone) {
        // The worker replies "done" even if a point set its distance a wrong number of times; the
        // header holds that verdict, and a negative index means there was none.
        const std::int64_t wrongAt = header->wrongAt.load();
        if (wrongAt < 0) return out;
        failure.what = describeWrongSetCount(header->wrongCount.load());
        failure.point = static_cast<long long>(wrongAt);
        return nullptr;
    }
    if (wait == PluginWorker::Wait::Frame) {
        failure.what = frame.payload;
        failure.systemFailure = frame.kind == kFrameSystem;
        return nullptr;
    }
    describeWorkerFailure(worker_, wait, failure);
    failure.workerDied = true;
    // The worker is gone, but its notes in shared memory remain and may name the point it was
    // working on. The index counts within this batch.
    const std::int64_t item = header->inFlight.failedItem();
    if (item >= 0) failure.point = static_cast<long long>(item);
    return nullptr;
}

const double* DistanceService::evaluateInPlace(std::size_t count, double power, double iterations, int threads,
                                               ServiceFailure& failure)
{
    if (!start(0, count, power, iterations, threads, failure)) return nullptr;
    return finish(0, failure);
}

// Splits any number of points into batches and runs them one after the other in place 0. On
// failure the distances of the earlier batches are already written; a count of 0 succeeds without
// contacting the worker.
bool DistanceService::evaluate(const double* points, std::size_t count, double power, double iterations, int threads,
                               double* distances, ServiceFailure& failure)
{
    for (std::size_t first = 0; first < count; first += kDistanceBatchPoints) {
        const std::size_t batch = std::min(kDistanceBatchPoints, count - first);
        double* in = pointsInPlace(batch, failure);
        if (in == nullptr) return false;
        std::memcpy(in, points + first * 3, batch * 3 * sizeof(double));
        const double* out = evaluateInPlace(batch, power, iterations, threads, failure);
        if (out == nullptr) {
            // Turns an index within the batch into one within the caller's array: point 7 of a
            // batch that begins at 1000 becomes 1007. A negative index means no point is known and
            // stays as it is.
            if (failure.point >= 0) failure.point += static_cast<long long>(first);
            return false;
        }
        std::memcpy(distances + first, out, batch * sizeof(double));
    }
    return true;
}

// Asks the worker to end and judges how it did. Only an exit with code 0 counts as success; a
// hang, a broken channel and any other end each get their own reason.
bool DistanceService::close(ServiceFailure& failure, double lastCallsSeconds)
{
    if (!worker_.send(kFrameFinish, std::string())) {
        // Already gone: judged below.
    }
    const PluginWorker::Wait wait = worker_.finish(lastCallsSeconds);
    const WorkerEnd& end = worker_.end();
    if (wait == PluginWorker::Wait::Ended && end.how == WorkerEnd::How::Exited && end.code == 0) return true;
    failure.output = worker_.output();
    // kxhost ended it: its SIGKILL is not the plug-in's doing.
    if (wait == PluginWorker::Wait::TimedOut) {
        char text[96];
        std::snprintf(text, sizeof text, "did not finish its last calls within %g s (hung?)", lastCallsSeconds);
        failure.what = text;
        return false;
    }
    if (wait == PluginWorker::Wait::Broken) {
        describeWorkerFailure(worker_, wait, failure);
        return false;
    }
    failure.what = describeWorkerEnd(end);
    const std::string crashed = "the module crashed";
    if (failure.what.compare(0, crashed.size(), crashed) == 0) {
        // Puts the time of the crash right after the opening words and keeps whatever detail
        // follows them.
        failure.what = crashed + " after its last call" + failure.what.substr(crashed.size());
    }
    return false;
}

// The worker's half of a batch: maps the block, evaluates its points on several threads and
// replies once they have all stopped. The reply has no payload, as the results are in the block.
bool runDistanceBatch(WorkerContext& context, const Frame& frame, const DistanceEvaluator& evaluator)
{
    PayloadReader task(frame.payload);
    const std::uint64_t bytes = task.u64();
    const std::uint64_t ticket = task.u64();
    const std::uint64_t offset = task.u64();
    const std::uint64_t count = task.u64();
    const double power = task.f64();
    const double iterations = task.f64();
    unsigned threads = task.u32();
    void* mapped = task.ok() ? context.shared(bytes, ticket) : nullptr;
    // The offset is tested first, so that bytes - offset cannot wrap.
    if (mapped == nullptr || offset > bytes || blockBytes(count) > bytes - offset) {
        return context.reply(kFrameSystem, "the worker could not map the batch's shared memory");
    }
    char* block = static_cast<char*>(mapped) + offset;
    BatchHeader* header = reinterpret_cast<BatchHeader*>(block);
    const double* in = reinterpret_cast<const double*>(block + kHeaderBytes);
    double* out = const_cast<double*>(in) + count * 3;
    // hardware_concurrency may return 0 when the number is unknown, so at least one thread is
    // used. The cap below is needed because every thread writes to a slot of its own.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, WorkInFlight::kSlots);
    const std::int64_t total = static_cast<std::int64_t>(count);
    header->next.store(0);
    const auto work = [&](unsigned index) {
        std::atomic<std::int64_t>* slot = &header->inFlight.slots[index].item;
        useWorkSlot(&header->inFlight.slots[index], &header->inFlight.crashedAt);
        for (;;) {
            // The atomic add gives each chunk to one thread. With 1000 points, the threads get 0
            // and 512, the second chunk ends at 1000 instead of 1024, and whoever gets 1024 leaves
            // the loop.
            const std::int64_t begin = header->next.fetch_add(kChunkPoints);
            if (begin >= total || header->stop.load(std::memory_order_relaxed) != 0) break;
            const std::int64_t end = std::min(total, begin + kChunkPoints);
            for (std::int64_t i = begin; i < end; ++i) {
                // Noted before the plug-in is called: if the call brings the process down, the
                // slot still holds the point.
                slot->store(i, std::memory_order_relaxed);
                int setCount = 0;
                out[i] = evaluator.at(evaluator.context, in[i * 3], in[i * 3 + 1], in[i * 3 + 2], power, iterations,
                                      setCount);
                if (setCount != 1) {
                    std::int64_t seen = header->wrongAt.load();
                    // Lowers wrongAt to i unless a lower point is already there. A failed exchange
                    // reloads `seen`, so the test is made again with the newer value: 300 replaces
                    // 900, while 950 leaves it alone.
                    while ((seen < 0 || i < seen) && !header->wrongAt.compare_exchange_weak(seen, i)) {
                    }
                    if (header->wrongAt.load() == i) header->wrongCount.store(setCount);
                    // Other threads look at this only when they take a chunk, so each finishes the
                    // one it has. The break leaves this chunk, and the outer loop then sees the
                    // flag too.
                    header->stop.store(1);
                    break;
                }
            }
        }
        // Clears the note, so that a later crash elsewhere is not blamed on the last point of this
        // thread.
        slot->store(-1, std::memory_order_relaxed);
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does the work of index 0 itself, so the batch
    // completes even if no thread can be created.
    for (unsigned index = 1; index < threads; ++index) {
        try {
            pool.emplace_back(work, index);
        } catch (const std::system_error&) {
            break;  // the system has no more threads: the others share the work
        }
    }
    work(0);
    // All threads must have ended before the reply, since the host reads the distances and may
    // reuse the block once it has it; they also use this function's local variables.
    for (std::thread& thread : pool) thread.join();
    useWorkSlot(nullptr, nullptr);
    return context.reply(kFrameBatchDone, std::string());
}
