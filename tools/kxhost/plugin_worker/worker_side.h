// The worker's side of plugin_worker.h: `kxhost __worker` reads tasks from
// its task pipe (descriptor 3; on Windows a handle named in the first
// frame's payload), runs each, and replies on its reply pipe (descriptor 4).
// The tasks that reach the plug-in are given by the rooms that know how to
// run them (commands/worker_tasks.cpp); the load probe is the worker's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "worker_frames.h"

// Task and reply kinds. Replies to a task are one frame of the kind below
// unless the task says otherwise.
enum WorkerFrameKind : std::uint32_t {
    kFrameHello = 1,        // kxhost -> worker: the token; worker -> kxhost: the same, once ready
    kFrameProbe = 2,        // text module path -> kFrameDone or kFrameRefused
    kFrameOpen = 3,         // open a session: the task's own payload -> kFrameDone or kFrameRefused
    kFrameEvaluate = 4,     // a batch of eval's lines in the shared block -> kFrameBatchDone
    kFrameDistances = 5,    // a batch of points (distance_service.h) -> kFrameBatchDone
    kFrameRender = 6,       // a preview render -> kFrameBatchDone
    kFrameCheck = 7,        // one check: the result channel's lines on the reply pipe (check_runner.h)
    kFrameFinish = 8,       // close the session and end with status 0
    kFrameDone = 100,       // payload: the task's own
    kFrameRefused = 101,    // text: one line, why (a bad file, a refused activation)
    kFrameBatchDone = 102,  // payload: the task's own
    kFrameSystem = 103,     // text: kxhost's own means failed in the worker (memory, threads)
};

// What a task sees of the worker.
class WorkerContext {
public:
    // Sends one frame on the reply pipe; false when kxhost no longer reads
    // (the channel is then broken).
    bool reply(std::uint32_t kind, const std::string& payload);
    // The shared block as kxhost last sized it (`bytes`, `ticket` from the
    // task's payload); null when it cannot be mapped.
    void* shared(std::size_t bytes, std::uint64_t ticket);
    // Unbuffered, for the stand-in host's trace lines; endTrace() marks the
    // end of one task's.
    std::FILE* trace() const { return trace_; }
    void endTrace();
    // The reply pipe as a stream, for the check's result channel; null (the
    // channel broken) when it cannot be had.
    std::FILE* replyStream();
    // Whether a reply could not be sent: a task that ends the worker then
    // ends it as broken (status 3), not as finished (status 0).
    bool channelBroken() const { return channelBroken_; }
    std::uint64_t token() const { return token_; }

    std::uint64_t token_ = 0;
    std::FILE* trace_ = nullptr;
    std::FILE* replyStream_ = nullptr;
    void* mapped_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::uint64_t mappedTicket_ = 0;
    bool channelBroken_ = false;
};

// One task: runs `frame` and replies. Returns false to end the worker:
// status 0 after kFrameFinish or a check, 3 when its reply could not be
// sent (WorkerContext::channelBroken).
typedef bool (*WorkerTaskRunner)(WorkerContext& context, const Frame& frame);

struct WorkerTask {
    std::uint32_t kind;
    WorkerTaskRunner run;
};

// The hidden command: runs tasks until kFrameFinish or the end of the task
// pipe. `tasks` (count entries) add to the worker's own load probe.
int runWorkerCommand(const WorkerTask* tasks, std::size_t count, const std::vector<std::string>& arguments);

// The worker's load probe, the first task of every worker: loads the file
// and probes `_mod_descrip` (module_record_probe.h). Empty when it passed,
// else the one line why (the loader's or the probe's words).
std::string probePluginFile(const std::string& modulePath);
