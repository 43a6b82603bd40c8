// The worker's side of the tasks that reach the plug-in: one session in
// the worker's process, its nodes, and the calls.
#include "worker_tasks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "check_child.h"
#include "distance_service.h"
#include "plugin_session.h"
#include "preview_node.h"
#include "stand_in_host.h"
#include "traced_calls.h"

namespace {

// What outlives a single task. For a session that is not Eval, both entries of nodes are the
// preview's one instance, which is destroyed through preview and not through nodes.
struct WorkerSession {
    PluginSession session;
    bool open = false;
    bool trace = false;
    SessionKind kind = SessionKind::Distances;
    NodeInstance nodes[2] = {nullptr, nullptr};  // Eval: unconnected, connected; Distances: connected
    OutputHandle outputs[2] = {nullptr, nullptr};
    PreviewNode preview;
};

WorkerSession& state()
{
    // Built at the first call and shared by every task, so the session opened by one task is there
    // for the next.
    static WorkerSession session;
    return session;
}

// The module's last calls: every node it made destroyed, then shutdown.
void closeWorkerSession(WorkerSession& worker)
{
    // Makes a second close do nothing, so the module is not shut down twice.
    if (!worker.open) return;
    // Eval's two nodes are separate and either may be null after a failed create. In the other
    // case both entries name the same node, and destroying them one by one would destroy it twice.
    if (worker.kind == SessionKind::Eval) {
        if (worker.nodes[0] != nullptr) callDestroy(worker.session, worker.nodes[0]);
        if (worker.nodes[1] != nullptr) callDestroy(worker.session, worker.nodes[1]);
    } else {
        destroyPreviewNode(worker.preview);
    }
    worker.nodes[0] = worker.nodes[1] = nullptr;
    closePluginSession(worker.session);
    worker.open = false;
}

// Makes one call on the chosen node with a fresh output slot. setCount tells the caller how often
// the plug-in set the value; the returned number counts as a result only when that is 1.
double evaluateAt(const WorkerSession& worker, int node, const HostSample& sample, int& setCount)
{
    HostOutputSlot slot;
    if (worker.trace) {
        callEvaluate(worker.session, worker.nodes[node], sample, worker.outputs[node], slot);
    } else {
        worker.session.handler.evaluate(worker.nodes[node], accessOf(sample), worker.outputs[node],
                                        valueHandleOf(slot));
    }
    setCount = slot.setCount.load(std::memory_order_relaxed);
    return slot.value;
}

bool openTask(WorkerContext& context, const Frame& frame)
{
    PayloadReader task(frame.payload);
    const std::string modulePath = task.text();
    const SessionKind kind = static_cast<SessionKind>(task.u32());
    const bool trace = task.u32() != 0;
    WorkerSession& worker = state();
    // The host is reset and tracing chosen before the module is opened, so that its startup calls
    // already run against that state and appear in the trace.
    resetStandInHost();
    standInHost().tracing = trace;
    if (trace && context.trace() != nullptr) setTraceOutput(context.trace());
    worker.trace = trace;
    worker.kind = kind;
    std::string error;
    if (!openPluginSession(modulePath, worker.session, error)) {
        context.endTrace();
        return context.reply(kFrameRefused, error);
    }
    // Set before the nodes are made, because closeWorkerSession does nothing while it is false and
    // the failure path below relies on it.
    worker.open = true;
    if (kind == SessionKind::Eval) {
        // The connection flags are switched before each create, so the first node is made with
        // both inputs unconnected and the second with both connected.
        standInHost().powerConnected = false;
        standInHost().iterationsConnected = false;
        worker.nodes[0] = callCreate(worker.session, standInNodeId(1));
        standInHost().powerConnected = true;
        standInHost().iterationsConnected = true;
        worker.nodes[1] = callCreate(worker.session, standInNodeId(2));
        worker.outputs[0] = distanceOutputOf(standInNodeId(1));
        worker.outputs[1] = distanceOutputOf(standInNodeId(2));
    } else {
        createPreviewNode(worker.session, worker.preview);
        worker.nodes[0] = worker.preview.instance;
        worker.outputs[0] = worker.preview.distance;
        // Both indexes lead to the one node, so code that picks a node by index works for either
        // kind of session.
        worker.nodes[1] = worker.nodes[0];
        worker.outputs[1] = worker.outputs[0];
    }
    if (worker.nodes[0] == nullptr || worker.nodes[1] == nullptr) {
        // As a host whose node could not be made: what was made is
        // destroyed and the module shut down, in the trace too.
        closeWorkerSession(worker);
        context.endTrace();
        return context.reply(kFrameRefused, "create returned null");
    }
    context.endTrace();
    return context.reply(kFrameDone, std::string());
}

bool evaluateTask(WorkerContext& context, const Frame& frame)
{
    PayloadReader task(frame.payload);
    const std::uint64_t bytes = task.u64();
    const std::uint64_t ticket = task.u64();
    const std::uint64_t offset = task.u64();
    const std::uint64_t count = task.u64();
    void* block = task.ok() ? context.shared(bytes, ticket) : nullptr;
    WorkerSession& worker = state();
    // The offset is checked first, so that bytes - offset cannot wrap below zero. With 1000 bytes
    // and offset 900, the batch may take up to 100.
    if (block == nullptr || offset > bytes || evalBlockBytes(count) > bytes - offset || !worker.open) {
        return context.reply(kFrameSystem, "the worker could not map eval's shared memory");
    }
    char* start = static_cast<char*>(block) + offset;
    EvalBatchHeader* header = reinterpret_cast<EvalBatchHeader*>(start);
    const double* in = reinterpret_cast<const double*>(start + kEvalHeaderBytes);
    // The results follow directly after the last input record, one double for each line.
    double* out = const_cast<double*>(in) + count * kEvalInputDoubles;
    std::atomic<std::int64_t>* slot = &header->inFlight.slots[0].item;
    useWorkSlot(&header->inFlight.slots[0], &header->inFlight.crashedAt);
    std::uint64_t done = 0;
    // -1 means that no line was wrong. If the third of five lines sets its output twice, the reply
    // is done = 2 and wrong = 2: the count of good lines is also the index of the bad one.
    int wrong = -1;
    for (; done < count; ++done) {
        const double* line = in + done * kEvalInputDoubles;
        HostSample sample;
        sample.position[0] = line[0];
        sample.position[1] = line[1];
        sample.position[2] = line[2];
        const bool connected = line[5] != 0.0;
        // An unconnected line leaves power and iterations as HostSample initialises them; the
        // values in the block are ignored.
        if (connected) {
            sample.power = line[3];
            sample.iterations = line[4];
        }
        // Stored before the call, so that the shared block already names this line if the plug-in
        // never returns from it.
        slot->store(static_cast<std::int64_t>(done), std::memory_order_relaxed);
        int setCount = 0;
        out[done] = evaluateAt(worker, connected ? 1 : 0, sample, setCount);
        if (worker.trace) context.endTrace();
        if (setCount != 1) {
            wrong = setCount;
            break;
        }
        // The release order publishes out[done] before the count: a reader that loads the count
        // with acquire finds that many finished results. A line with a wrong set count is never
        // included.
        header->completed.store(static_cast<std::int64_t>(done + 1), std::memory_order_release);
    }
    // No line is in flight any more, so a later crash is not blamed on the last one.
    slot->store(-1, std::memory_order_relaxed);
    PayloadWriter reply;
    reply.u64(done).u32(static_cast<std::uint32_t>(wrong));
    return context.reply(kFrameBatchDone, reply.bytes());
}

// The callback behind distancesTask; context is the WorkerSession. The sample and the output slot
// are locals, so calls share no result storage.
double distanceAt(void* context, double x, double y, double z, double power, double iterations, int& setCount)
{
    const WorkerSession& worker = *static_cast<const WorkerSession*>(context);
    const HostSample sample = sampleAt(x, y, z, power, iterations);
    HostOutputSlot slot;
    worker.session.handler.evaluate(worker.nodes[0], accessOf(sample), worker.outputs[0], valueHandleOf(slot));
    setCount = slot.setCount.load(std::memory_order_relaxed);
    return slot.value;
}

bool distancesTask(WorkerContext& context, const Frame& frame)
{
    WorkerSession& worker = state();
    if (!worker.open) return context.reply(kFrameSystem, "no session is open in the worker");
    DistanceEvaluator evaluator;
    evaluator.context = &worker;
    evaluator.at = distanceAt;
    return runDistanceBatch(context, frame, evaluator);
}

// Kept at file scope because renderThreadStarted receives only a slot and has no other way to the
// block. It must be set before the render starts.
RenderBlockHeader* renderHeader = nullptr;

void renderThreadStarted(WorkSlot* slot)
{
    useWorkSlot(slot, renderHeader != nullptr ? &renderHeader->inFlight.crashedAt : nullptr);
}

// Payload: u64 bytes, u64 ticket, camera (eye 3, target 3, fov, u32 samples,
// u32 floor, u32 skipEmptySpace, u32 frameFractal), u32 threads, u32 width, u32 height, u32
// tiles, each (power, iterations, u32 x, y, width, height).
bool renderTask(WorkerContext& context, const Frame& frame)
{
    PayloadReader task(frame.payload);
    const std::uint64_t bytes = task.u64();
    const std::uint64_t ticket = task.u64();
    CameraSettings camera;
    // Braces guarantee that the three reads happen from left to right, as the payload needs;
    // arguments in a parenthesised call would have no such order.
    camera.eye = {task.f64(), task.f64(), task.f64()};
    camera.target = {task.f64(), task.f64(), task.f64()};
    camera.fieldOfViewDegrees = task.f64();
    camera.samplesPerSide = static_cast<int>(task.u32());
    camera.floor = task.u32() != 0;
    camera.skipEmptySpace = task.u32() != 0;
    camera.frameFractal = task.u32() != 0;
    const int threads = static_cast<int>(task.u32());
    const int width = static_cast<int>(task.u32());
    const int height = static_cast<int>(task.u32());
    const std::uint32_t tileCount = task.u32();
    std::vector<TileSettings> tiles;
    // The test of task.ok() ends the loop when the payload runs short, so a tile count larger than
    // the data does not keep adding tiles.
    for (std::uint32_t i = 0; i < tileCount && task.ok(); ++i) {
        TileSettings tile;
        tile.power = task.f64();
        tile.iterations = task.f64();
        tile.x = static_cast<int>(task.u32());
        tile.y = static_cast<int>(task.u32());
        tile.width = static_cast<int>(task.u32());
        tile.height = static_cast<int>(task.u32());
        tiles.push_back(tile);
    }
    void* block = task.ok() ? context.shared(bytes, ticket) : nullptr;
    WorkerSession& worker = state();
    // The pixels follow the header at three bytes each: 640 by 480 needs 921600 bytes beyond it.
    if (block == nullptr || kRenderHeaderBytes + static_cast<std::size_t>(width) * height * 3 > bytes || !worker.open) {
        return context.reply(kFrameSystem, "the worker could not map the image's shared memory");
    }
    RenderBlockHeader* header = static_cast<RenderBlockHeader*>(block);
    renderHeader = header;
    RenderProgress& progress = header->progress;
    // These pointers are addresses in this process although the header lies in shared memory, so
    // they mean nothing to another process that maps the block.
    progress.pixelInFlight = header->inFlight.slots;
    progress.pixelSlots = WorkInFlight::kSlots;
    progress.threadStarted = renderThreadStarted;
    // The preview node gets the address of the stop flag inside the shared block, so evaluation
    // and renderer look at the same flag.
    worker.preview.stopRender = &progress.stop;
    try {
        // Rendered into the worker's own memory and copied to the block only when complete; the
        // block's pixels are untouched until then.
        RenderImage image;
        image.resize(width, height);
        header->evaluations =
            renderTiles(evaluatePreviewNode, &worker.preview, camera, tiles, threads, image, progress);
        header->threadsUsed = progress.threadsUsed;
        header->wrongSetCount = worker.preview.wrongSetCount.load();
        std::memcpy(static_cast<char*>(block) + kRenderHeaderBytes, image.rgb.data(), image.rgb.size());
    } catch (const std::bad_alloc&) {
        return context.reply(kFrameSystem, "out of memory");
    }
    // Detaches this thread from the block's slots now that the render is over.
    useWorkSlot(nullptr, nullptr);
    return context.reply(kFrameBatchDone, std::string());
}

// One check: the result channel's lines on the reply pipe, as a check
// child sends them, then the worker ends.
bool checkTask(WorkerContext& context, const Frame& frame)
{
    PayloadReader task(frame.payload);
    const std::string name = task.text();
    const std::string modulePath = task.text();
    const bool trace = task.u32() != 0;
    const std::string token = task.text();
    std::FILE* results = context.replyStream();
    if (results == nullptr) return false;
    runCheckHere(name, modulePath, trace, results, token);
    return false;
}

// Sends no reply frame: returning false ends the worker, as after a check. The trace is ended only
// after the close, so that it includes the destroy and shutdown calls.
bool finishTask(WorkerContext& context, const Frame&)
{
    (void)context;
    WorkerSession& worker = state();
    noteWorkerFinishing();
    closeWorkerSession(worker);
    if (worker.trace) context.endTrace();
    return false;
}

// Pairs each frame kind with the function that handles it; a new task needs a row here.
const WorkerTask kTasks[] = {
    {kFrameOpen, openTask},     {kFrameEvaluate, evaluateTask}, {kFrameDistances, distancesTask},
    {kFrameRender, renderTask}, {kFrameCheck, checkTask},       {kFrameFinish, finishTask},
};

}  // namespace

// The table is static, so the returned pointer stays valid for the life of the process, and the
// count follows the number of rows.
const WorkerTask* workerTasks(std::size_t& count)
{
    count = sizeof kTasks / sizeof kTasks[0];
    return kTasks;
}
