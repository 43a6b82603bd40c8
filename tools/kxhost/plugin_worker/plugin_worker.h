// The one way kxhost reaches plug-in code: a worker process, kxhost's own
// executable started as `kxhost __worker`, that loads the plug-in file and
// runs it on kxhost's behalf, task by task. kxhost's own process never
// loads a plug-in file; it owns standard output and every output file.
//
// What a worker gets and keeps:
//   - standard input: the null device; standard output and error: a pipe
//     of which kxhost keeps a bounded tail (kWorkerOutputTailBytes), quoted
//     when the worker fails and never written to kxhost's own;
//   - its task pipe (kxhost to worker) and its reply pipe (worker to
//     kxhost), framed as worker_frames.h says, with a token fresh for each
//     worker that travels over the task pipe, never on the command line;
//     a trace pipe; a block of shared memory for large batches;
//   - nothing else: on Linux every other descriptor is closed before the
//     worker starts; on Windows the handles it inherits are named one by
//     one (PROC_THREAD_ATTRIBUTE_HANDLE_LIST).
// Nothing the plug-in starts outlives the worker:
//   - Linux: the worker runs in a PID namespace of its own (made with an
//     unprivileged user namespace, where the system allows one) under a
//     small first process that reports the worker's end; when that process
//     dies, also after kill -9 of kxhost, the kernel ends every process in
//     the namespace. Where the system allows no namespace, the worker is a
//     process group of its own, with kxhost its child subreaper, and the
//     group and every process adopted by kxhost are killed when the
//     worker is stopped.
//   - Windows: a job object that kills on close; a process of the
//     worker's that has left the job when the worker is stopped is named
//     (escapedProcesses()).
//
// All calls on one PluginWorker are made from one thread of kxhost's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output_tail.h"
#include "worker_frames.h"

constexpr std::size_t kWorkerOutputTailBytes = 4096;
// The hidden command that makes kxhost a worker.
constexpr const char* kWorkerCommand = "__worker";

// How the worker ended, once it has.
struct WorkerEnd {
    enum class How { Running, Exited, Signalled, Exception, Killed, Vanished };
    How how = How::Running;
    unsigned long code = 0;  // the exit status, the signal or the Windows exception code
};

// "the module crashed (SIGSEGV, segmentation fault)", "the plug-in ended the
// process (exit status 0)", "the plug-in ended the process (SIGTERM,
// termination)", "the module crashed (exception 0xC00000FD, stack overflow)".
std::string describeWorkerEnd(const WorkerEnd& end);
// How a worker ended before its hello, when no plug-in code had run:
// "it ended with exit status 127" (its exec failed), "it ended by SIGKILL, ...".
std::string describeWorkerEndBeforeItsHello(const WorkerEnd& end);

// A block of memory that kxhost and its worker both see.
struct SharedBlock {
    void* address = nullptr;
    std::size_t size = 0;
    // What the worker needs to map the block as it is now (on Windows a
    // handle value in the worker's process; 0 on Linux, where the block is
    // the worker's descriptor 5, resized in place).
    std::uint64_t ticket = 0;
};

class PluginWorker {
public:
    PluginWorker();
    ~PluginWorker();
    PluginWorker(const PluginWorker&) = delete;
    PluginWorker& operator=(const PluginWorker&) = delete;

    // Starts the worker (kxhost's executable at `selfPath`) and exchanges
    // the token with it. False with the system's reason in `error` when a
    // pipe, the shared block or the process could not be had; a process
    // that ends at once (its exec failed) is a started worker whose first
    // receive() says how it ended.
    bool start(const std::string& selfPath, std::string& error);

    // Sends one frame; false when the worker no longer reads.
    bool send(std::uint32_t kind, const std::string& payload);

    enum class Wait { Frame, Ended, TimedOut, Broken };
    // Waits up to `seconds` (below 0: without a limit) for the next frame
    // of the worker's. Ended: the worker is gone (end() says how). Broken:
    // something wrote into the reply pipe that is no frame of kxhost's.
    Wait receive(Frame& frame, double seconds);

    // From now on the reply pipe carries bytes, not frames (a check's
    // result channel): receive() returns them as the payload of frames of
    // kind 0, as they come.
    void takeRawReplies();

    // Reads the trace pipe up to and including the end mark of one task's
    // trace (kTraceEndMark + token), or until the worker is gone. The lines
    // before the mark are returned.
    std::string takeTrace();

    // At least `bytes` of shared memory, the contents kept up to the old
    // size; null with the system's reason in `error`.
    SharedBlock* shared(std::size_t bytes, std::string& error);

    // Ends the worker and everything it started, and reaps it.
    void stop();
    // Waits up to `seconds` for a worker told to finish to end by itself;
    // then stops it. Returns Ended when it ended by itself, else why kxhost
    // stopped it (TimedOut, Broken). end() says how it ended.
    Wait finish(double seconds);

    const WorkerEnd& end() const { return end_; }
    std::string output() const { return output_.text(); }
    std::uint64_t token() const { return token_; }
    // Windows: the processes of the worker's job that had left it when it
    // was stopped, as "name (process id)"; empty elsewhere.
    const std::vector<std::string>& escapedProcesses() const { return escaped_; }

    struct Parts;  // the system's handles, in the system's file

private:
    Parts* parts_;
    std::uint64_t token_ = 0;
    FrameReader replies_{0};
    BoundedTail output_{kWorkerOutputTailBytes};
    std::string traceBuffer_;
    bool raw_ = false;
    std::string rawBytes_;
    WorkerEnd end_;
    std::vector<std::string> escaped_;
    SharedBlock block_;
};

// Ends every worker that is running, with all it started. Async-signal-safe:
// for kxhost's handlers of the terminating signals.
void endAllWorkers();

#if !defined(_WIN32)
// A seam for tests: called on the thread that starts a worker, once the
// worker's process exists (`process`, its id) and before kxhost has noted
// it as one endAllWorkers() ends, with the terminating signals blocked. A
// signal raised here is taken when they are unblocked, which must be after
// the noting. Null (the default): nothing is called.
void setWorkerStartWindowHook(void (*hook)(long process));
// A seam for tests: called in every wait of receive() for a worker that
// was running, after what its pipes held was read and before kxhost looks
// whether it has ended (`process`: the worker, or the first process of
// its namespace, which ends after it). What the worker writes while this
// runs, and then ends, must still be read. Null (the default): nothing is
// called.
void setWorkerReceiveWindowHook(void (*hook)(long process));
#endif

// The line that ends one task's trace on the trace pipe, followed by the
// token in hex and a newline.
constexpr const char* kTraceEndMark = "\x01kxhost-trace-end ";
