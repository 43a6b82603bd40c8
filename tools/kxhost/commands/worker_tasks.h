// The tasks a worker runs for eval, preview, overshoot and validate, and the
// shared blocks they use: the worker's side is workerTasks(), kxhost's side
// is in the commands. (The worker and kxhost are the same executable, so
// both read the records below the same way.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "preview_renderer.h"
#include "work_in_flight.h"
#include "worker_side.h"

// The open task's payload: text module path, u32 kind, u32 trace.
enum class SessionKind : std::uint32_t {
    Distances = 0,  // one node, N and Iterations connected (preview, overshoot, the distance service)
    Eval = 1,       // two nodes: N and Iterations unconnected, and both connected
};

// eval's batch (payload: u64 block bytes, ticket, offset, count): at
// `offset` into the block, the header, then count x 6 doubles
// (x, y, z, N, Iterations, 1 when N and Iterations are connected), then
// count distances. Slot 0 of `inFlight` holds the line's index in the
// batch while its evaluation runs.
struct EvalBatchHeader {
    WorkInFlight inFlight;
    std::atomic<std::int64_t> completed{0};  // lines answered, in order
};
constexpr std::size_t kEvalHeaderBytes = (sizeof(EvalBatchHeader) + 63) / 64 * 64;
constexpr std::size_t kEvalInputDoubles = 6;
// Whole cache lines, so that a second batch after the first keeps its
// header aligned.
inline std::size_t evalBlockBytes(std::size_t count)
{
    return (kEvalHeaderBytes + count * (kEvalInputDoubles + 1) * sizeof(double) + 63) / 64 * 64;
}

// preview's render: the header, then width x height x 3 bytes of RGB.
struct RenderBlockHeader {
    WorkInFlight inFlight;    // a slot a render thread, the pixel it shades
    RenderProgress progress;  // rowsDone and rowsTotal, read by kxhost for its progress bar
    std::int64_t evaluations = 0;
    std::int32_t threadsUsed = 0;
    std::int32_t wrongSetCount = -1;
};
constexpr std::size_t kRenderHeaderBytes = (sizeof(RenderBlockHeader) + 63) / 64 * 64;

const WorkerTask* workerTasks(std::size_t& count);
