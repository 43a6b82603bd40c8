/*
 * Serves tasks sent as frames: bytes from the task pipe go into a FrameReader, and each whole
 * frame is answered on the reply pipe. The first frame must be the greeting, which supplies the
 * token put on every reply. After it, load probes are handled here and other kinds are looked up
 * in the caller's task table. WorkerContext carries what the tasks share: the token, the mapped
 * block, the streams and a flag that stays set once a reply has failed.
 */
#include "worker_side.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#endif

#include "module_file.h"
#include "module_record_probe.h"
#include "plugin_worker.h"
#include "work_in_flight.h"

namespace {

#if defined(_WIN32)
// Ends the process at once with the exception's code as its exit status; the return only satisfies
// the signature.
LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* info)
{
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Both are set from the command line in runWorkerCommand, before the first read or reply.
HANDLE taskPipe = INVALID_HANDLE_VALUE;
HANDLE replyPipe = INVALID_HANDLE_VALUE;

// Returns the bytes read, or -1 on failure; the caller takes zero and negative alike as the end of
// the tasks.
long readSome(char* buffer, std::size_t size)
{
    DWORD got = 0;
    if (!ReadFile(taskPipe, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
    return static_cast<long>(got);
}

// One write may take only part of the bytes, so it goes on from where the last stopped. A write of
// zero bytes counts as failure, or the loop could spin forever.
bool writeAll(const char* bytes, std::size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(replyPipe, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}
#else
// These descriptors must already be open when the process starts; nothing here opens them.
constexpr int kTaskDescriptor = 3;
constexpr int kReplyDescriptor = 4;
constexpr int kSharedDescriptor = 5;
constexpr int kTraceDescriptor = 6;

long readSome(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(kTaskDescriptor, buffer, size);
        // A signal can interrupt the read; without the retry it would look like the end of the
        // pipe and end the worker with status 0.
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

bool writeAll(const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(kReplyDescriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
#endif

}  // namespace

bool WorkerContext::reply(std::uint32_t kind, const std::string& payload)
{
    const std::string bytes = encodeFrame(token_, kind, payload);
    if (writeAll(bytes.data(), bytes.size())) return true;
    // Never cleared here: a failed write may have left part of a frame in the pipe.
    channelBroken_ = true;
    return false;
}

// Holds one mapping at a time. A call with another size or ticket unmaps the old block, so
// pointers from earlier calls are then invalid.
void* WorkerContext::shared(std::size_t bytes, std::uint64_t ticket)
{
    if (mapped_ != nullptr && mappedBytes_ == bytes && mappedTicket_ == ticket) return mapped_;
#if defined(_WIN32)
    if (mapped_ != nullptr) UnmapViewOfFile(mapped_);
    // The handle is closed only when the ticket changes; the same ticket with a new size maps the
    // same handle again.
    if (mappedTicket_ != 0 && mappedTicket_ != ticket) CloseHandle(reinterpret_cast<HANDLE>(mappedTicket_));
    mapped_ = MapViewOfFile(reinterpret_cast<HANDLE>(ticket), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
#else
    // The old ticket, not the new one, tells how the block was attached and so how it must be
    // released.
    if (mapped_ != nullptr) {
        if (mappedTicket_ != 0)
            shmdt(mapped_);
        else
            munmap(mapped_, mappedBytes_);
    }
    // The ticket is the segment id plus one, which keeps id 0 apart from no segment: ticket 1
    // attaches id 0, ticket 0 maps descriptor 5.
    if (ticket != 0) {
        // A System V segment (see PluginWorker::shared).
        mapped_ = shmat(static_cast<int>(ticket - 1), nullptr, 0);
        if (mapped_ == reinterpret_cast<void*>(-1)) mapped_ = nullptr;
    } else {
        mapped_ = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kSharedDescriptor, 0);
        if (mapped_ == MAP_FAILED) mapped_ = nullptr;
    }
#endif
    // After a failure mapped_ is null, so the next call tries again even with the same size and
    // ticket.
    mappedBytes_ = mapped_ != nullptr ? bytes : 0;
    mappedTicket_ = ticket;
    return mapped_;
}

void WorkerContext::endTrace()
{
    if (trace_ == nullptr) return;
    std::fprintf(trace_, "%s%016llx\n", kTraceEndMark, static_cast<unsigned long long>(token_));
    std::fflush(trace_);
}

// Opened on first use and then kept. Text still in its buffer has to be flushed before reply() is
// called, since reply() writes to the pipe directly and would overtake it.
std::FILE* WorkerContext::replyStream()
{
    if (replyStream_ == nullptr) {
#if defined(_WIN32)
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(replyPipe), _O_WRONLY | _O_BINARY);
        replyStream_ = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
#else
        // The stream owns a duplicate, so closing it leaves the descriptor that writeAll uses
        // open.
        const int descriptor = dup(kReplyDescriptor);
        replyStream_ = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
        if (replyStream_ == nullptr && descriptor >= 0) close(descriptor);
#endif
        if (replyStream_ == nullptr) channelBroken_ = true;
    }
    return replyStream_;
}

std::string probePluginFile(const std::string& modulePath)
{
    ModuleFile file;
    std::string error;
    // An empty string means success to the caller, so a failure without words gets some.
    if (!openModuleFile(modulePath, file, error)) return error.empty() ? "cannot be loaded" : error;
    if (!probeModuleRecord(file, error)) {
        closeModuleFile(file);
        return error;
    }
    // Stays loaded for the tasks that follow: the library is opened again
    // by them and only counted.
    return std::string();
}

int runWorkerCommand(const WorkerTask* tasks, std::size_t count, const std::vector<std::string>& arguments)
{
#if defined(_WIN32)
    // kxhost __worker TASK REPLY TRACE: the handle values it inherited.
    if (arguments.size() < 4) return 2;
    taskPipe = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoull(arguments[1].c_str(), nullptr, 10)));
    replyPipe = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoull(arguments[2].c_str(), nullptr, 10)));
    const HANDLE tracePipe =
        reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoull(arguments[3].c_str(), nullptr, 10)));
    const int traceDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(tracePipe), _O_WRONLY | _O_BINARY);
    std::FILE* trace = traceDescriptor >= 0 ? _fdopen(traceDescriptor, "wb") : nullptr;
#else
    (void)arguments;
    std::FILE* trace = fdopen(kTraceDescriptor, "w");
#endif
    // Unbuffered, so that lines written before a crash are not lost with the process.
    if (trace != nullptr) std::setvbuf(trace, nullptr, _IONBF, 0);
#if defined(_WIN32)
    // No error dialogs (a crash, a missing DLL) that would hang an
    // unattended run; a crash ends the worker with its exception code,
    // which kxhost names; room on this thread to handle a stack overflow.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithExceptionCode);
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
#endif
    WorkerContext context;
    context.trace_ = trace;
    // The token is unknown until the greeting arrives; it is read back from the reader then.
    FrameReader frames(FrameReader::kAnyToken);
    std::vector<char> buffer(1 << 16);
    bool greeted = false;
    for (;;) {
        Frame frame;
        // One read can bring several frames, so those already buffered are taken first; reading
        // sooner could block while a task waits.
        while (!frames.next(frame)) {
            if (frames.broken()) return 3;
            const long got = readSome(buffer.data(), buffer.size());
            if (got <= 0) return 0;  // kxhost is gone or done
            frames.feed(buffer.data(), static_cast<std::size_t>(got));
        }
        if (!greeted) {
            if (frame.kind != kFrameHello) return 3;
            greeted = true;
            context.token_ = frames.token();
#if defined(_WIN32)
            const std::uint64_t self = GetCurrentProcessId();
#else
            const std::uint64_t self = static_cast<std::uint64_t>(getpid());
#endif
            // The greeting is answered with this process's id.
            if (!context.reply(kFrameHello, PayloadWriter().u64(self).bytes())) return 3;
            continue;
        }
        if (frame.kind == kFrameProbe) {
            const std::string why = probePluginFile(frame.payload);
            // Pushes out whatever loading the module printed before the reply announces the
            // result.
            std::fflush(stdout);
            std::fflush(stderr);
            if (!context.reply(why.empty() ? kFrameDone : kFrameRefused, why)) return 3;
            continue;
        }
        // The table is searched before the built-in finish, so an entry for kFrameFinish takes
        // precedence and can close its session first. The first entry of a kind wins.
        const WorkerTask* task = nullptr;
        for (std::size_t i = 0; i < count && task == nullptr; ++i) {
            if (tasks[i].kind == frame.kind) task = &tasks[i];
        }
        if (task == nullptr) {
            if (frame.kind == kFrameFinish) return 0;
            if (!context.reply(kFrameSystem, "the worker does not know task " + std::to_string(frame.kind))) return 3;
            continue;
        }
        // A runner returning false ends the worker; the flag tells a lost reply (3) from a normal
        // end (0).
        if (!task->run(context, frame)) return context.channelBroken() ? 3 : 0;
    }
}
