#include "plugin_mesh_field.h"

#include <algorithm>

#include "thread_signal_stack.h"

#include "wrong_set_count.h"

namespace {

// The pool's threads call into the plug-in: each has a signal stack of its
// own, as the renderer's threads have.
void giveThreadASignalStack()
{
    static thread_local ThreadSignalStack stack;
    (void)stack;
}

// Points a pool thread takes at a time: enough to make handing them out
// cheap (16 at least), few enough that every thread has several pieces of
// a batch to take (the batches of bisection are a few thousand points).
constexpr std::size_t kMostPointsATime = 256;
constexpr std::size_t kFewestPointsATime = 16;
constexpr std::size_t kPiecesAThread = 8;

}  // namespace

PluginMeshField::PluginMeshField(PreviewNode& node, double power, double iterations, int threads)
    : node_(node), power_(power), iterations_(iterations), pool_(threads, giveThreadASignalStack)
{}

double PluginMeshField::evaluate(const Vector& point)
{
    HostSample sample;
    sample.position[0] = point.x;
    sample.position[1] = point.y;
    sample.position[2] = point.z;
    sample.power = power_;
    sample.iterations = iterations_;
    HostOutputSlot slot;
    node_.session->handler.evaluate(node_.instance, accessOf(sample), node_.distance, valueHandleOf(slot));
    const int count = slot.setCount.load(std::memory_order_relaxed);
    if (count != 1) {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failed_.load()) {
            failure_.point = point;
            failure_.reason = describeWrongSetCount(count);
            failed_.store(true);
        }
    }
    return slot.value;
}

bool PluginMeshField::judged(MeshFieldFailure& failure)
{
    if (!failed_.load()) return true;
    std::lock_guard<std::mutex> lock(failureMutex_);
    failure = failure_;
    return false;
}

bool PluginMeshField::evaluateLayer(const MeshGrid& grid, int k, double* values, MeshFieldFailure& failure)
{
    const int n = grid.nodesPerAxis();
    const double z = grid.coordinate(k);
    pool_.forEach(static_cast<std::size_t>(n), 1, [&](std::size_t row) {
        if (failed_.load(std::memory_order_relaxed)) return;
        const double y = grid.coordinate(static_cast<int>(row));
        double* out = values + row * static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) out[i] = evaluate({grid.coordinate(i), y, z});
    });
    return judged(failure);
}

bool PluginMeshField::evaluatePoints(const Vector* points, std::size_t count, double* values, MeshFieldFailure& failure)
{
    const std::size_t share = count / (static_cast<std::size_t>(pool_.threads()) * kPiecesAThread);
    const std::size_t piece = std::min(kMostPointsATime, std::max(kFewestPointsATime, share));
    const std::size_t pieces = (count + piece - 1) / piece;
    pool_.forEach(pieces, 1, [&](std::size_t index) {
        if (failed_.load(std::memory_order_relaxed)) return;
        const std::size_t first = index * piece;
        const std::size_t last = first + piece < count ? first + piece : count;
        for (std::size_t p = first; p < last; ++p) values[p] = evaluate(points[p]);
    });
    return judged(failure);
}
