// The worker's processes on Windows: see plugin_worker.h.
#include "plugin_worker.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <windows.h>
#include <tlhelp32.h>

#include "system_reason.h"
#include "utf8_files.h"

namespace {

// Runs a worker as a child process inside a job object and talks to it over four anonymous pipes:
// tasks in, and replies, output and trace out. start() builds pipes, job and process and sends the
// first frame; after that send() writes frames, and receive() polls the pipes and the process
// handle until it has a frame, a broken stream, a timeout or the worker's end. stop() kills the
// job and closes the handles, but leaves the trace pipe open so that takeTrace() can still empty
// it. The table of running jobs is shared by all workers, so that endAllWorkers() can reach each
// noted job without the objects that own them.
constexpr int kMostWorkers = 64;
std::atomic<HANDLE> runningJobs[kMostWorkers];

// Takes the first free slot, where null means free. When all 64 are taken the job is not noted;
// its kill-on-close limit still ends it when kxhost's handle goes.
void noteJob(HANDLE job)
{
    for (std::atomic<HANDLE>& slot : runningJobs) {
        // A failed exchange writes the slot's value into this variable, so it is set to null anew
        // for each slot; otherwise the next comparison would look for another worker's job.
        HANDLE none = nullptr;
        if (slot.compare_exchange_strong(none, job)) return;
    }
}

// Must run before the job handle is closed, or endAllWorkers() could use a handle value that is no
// longer this job.
void forgetJob(HANDLE job)
{
    for (std::atomic<HANDLE>& slot : runningJobs) {
        HANDLE mine = job;
        slot.compare_exchange_strong(mine, nullptr);
    }
}

// Quotes one argument by the usual Windows rule: backslashes are literal unless a double quote
// follows them. The run of backslashes is therefore held back until the next character is known.
// With a\"b as input, the one backslash becomes 1 * 2 + 1 = 3 before the quote; in a\b it stays
// one.
std::string quoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    int backslashes = 0;
    for (char ch : argument) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        if (ch == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(ch);
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// Leaves null behind, so closing the same variable twice does nothing the second time.
void closeHandle(HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// A pipe whose one end (`childEnd`: 0 the read end, 1 the write end) the
// worker inherits; kxhost's end is not inheritable.
bool openPipe(HANDLE& readEnd, HANDLE& writeEnd, int childEnd)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) {
        readEnd = writeEnd = nullptr;
        return false;
    }
    SetHandleInformation(childEnd == 0 ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// What is there now, at most `size` bytes; false once the pipe has no
// writer left.
bool readAvailable(HANDLE pipe, char* buffer, DWORD size, DWORD& got)
{
    got = 0;
    DWORD available = 0;
    // Peeking returns at once, while ReadFile on an empty pipe would block until the worker
    // writes. True with `got` at 0 thus means an open pipe with nothing in it yet.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    return ReadFile(pipe, buffer, available < size ? available : size, &got, nullptr) != 0;
}

HANDLE createKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The first flag ends every process in the job when its last handle closes, which also covers
    // kxhost itself dying. The second makes an unhandled exception end the process without an
    // error dialog holding it.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

// A null handle means not opened or already closed. `reaped` says that stop() has run; a worker
// not yet started has it false, so callers test `process` as well.
struct PluginWorker::Parts {
    HANDLE process = nullptr;
    DWORD processId = 0;
    HANDLE job = nullptr;
    HANDLE task = nullptr;    // write end
    HANDLE reply = nullptr;   // read end
    HANDLE output = nullptr;  // read end
    HANDLE trace = nullptr;   // read end
    HANDLE mapping = nullptr;
    bool reaped = false;
};

PluginWorker::PluginWorker() : parts_(new Parts) {}

// stop() comes first, as it needs the process and job handles; the trace pipe and the shared block
// are left by it and released here.
PluginWorker::~PluginWorker()
{
    stop();
    closeHandle(parts_->trace);
    if (block_.address != nullptr) UnmapViewOfFile(block_.address);
    closeHandle(parts_->mapping);
    delete parts_;
}

// Everything is built in local handles and moves into parts_ only once the process runs, so a
// failure leaves parts_ as it was. An earlier worker of this object must have been stopped first,
// because its handles are overwritten.
bool PluginWorker::start(const std::string& selfPath, std::string& error)
{
    HANDLE taskRead = nullptr, taskWrite = nullptr, replyRead = nullptr, replyWrite = nullptr;
    HANDLE outputRead = nullptr, outputWrite = nullptr, traceRead = nullptr, traceWrite = nullptr;
    HANDLE nullDevice = nullptr, job = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    const auto giveUp = [&](const std::string& what) {
        // Read before the handles are closed, since those calls can change the last error.
        const std::string reason = describeLastWindowsError();
        for (HANDLE* h : {&taskRead, &taskWrite, &replyRead, &replyWrite, &outputRead, &outputWrite, &traceRead,
                          &traceWrite, &nullDevice, &job}) {
            closeHandle(*h);
        }
        if (attributes != nullptr) {
            DeleteProcThreadAttributeList(attributes);
            HeapFree(GetProcessHeap(), 0, attributes);
        }
        error = what + " (" + reason + ")";
        return false;
    };
    if (!openPipe(taskRead, taskWrite, 0) || !openPipe(replyRead, replyWrite, 1) ||
        !openPipe(outputRead, outputWrite, 1) || !openPipe(traceRead, traceWrite, 1)) {
        return giveUp("could not create a pipe for the worker");
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    nullDevice =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (nullDevice == INVALID_HANDLE_VALUE) {
        nullDevice = nullptr;
        return giveUp("could not open the null device for the worker");
    }
    job = createKillOnCloseJob();
    if (job == nullptr) return giveUp("could not create a job object for the worker");

    // The worker inherits these handles and no other.
    HANDLE inherited[] = {nullDevice, taskRead, replyWrite, outputWrite, traceWrite};
    SIZE_T attributeBytes = 0;
    // This first call is meant to fail: with a null list it only stores the number of bytes
    // needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, attributeBytes));
    if (attributes == nullptr || !InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes)) {
        // Freed and nulled here because giveUp() would otherwise call
        // DeleteProcThreadAttributeList on a list that was never initialised.
        if (attributes != nullptr) HeapFree(GetProcessHeap(), 0, attributes);
        attributes = nullptr;
        return giveUp("could not prepare the worker's handle list");
    }
    // The attribute list keeps a pointer to `inherited`, not a copy, so the array must live until
    // the list is deleted after the start.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        return giveUp("could not prepare the worker's handle list");
    }
    // The handles' values (not secrets) on the command line; the token
    // comes over the task pipe.
    const std::string commandLine = quoteArgument(selfPath) + " " + kWorkerCommand + " " +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(taskRead)) + " " +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(replyWrite)) + " " +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(traceWrite));
    STARTUPINFOEXW startup{};
    // The size of the extended structure, not of the plain STARTUPINFOW; together with
    // EXTENDED_STARTUPINFO_PRESENT it makes Windows read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullDevice;
    startup.StartupInfo.hStdOutput = outputWrite;
    startup.StartupInfo.hStdError = outputWrite;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring mutableLine = widenUtf8(commandLine);
    // Suspended until it is in the job, so that nothing it starts is outside.
    std::fflush(stdout);
    std::fflush(stderr);
    // Wine on a loaded machine now and then refuses a start with
    // ERROR_INTERNAL_ERROR and takes the same start a moment later: a few
    // tries for that error alone; any other refusal is the answer.
    bool started = false;
    for (int attempt = 1; !started; ++attempt) {
        started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                 &startup.StartupInfo, &process) != FALSE;
        // At most four starts, with pauses of 50, 100 and 150 ms between them.
        if (started || GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) break;
        Sleep(static_cast<DWORD>(50 * attempt));
        SetLastError(ERROR_INTERNAL_ERROR);
    }
    if (!started) return giveUp("could not start a worker process");
    DeleteProcThreadAttributeList(attributes);
    HeapFree(GetProcessHeap(), 0, attributes);
    attributes = nullptr;
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        // Outside the job nothing else would end this process, and it would stay suspended, so it
        // is killed by its own handle.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return giveUp("could not put the worker in a job object");
    }
    // Noted while the worker is still suspended, so endAllWorkers() can reach it before it runs
    // its first instruction.
    noteJob(job);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    // kxhost's copies of the worker's ends have to go: while kxhost itself held a write end, the
    // reply, output and trace pipes would never report that their last writer is gone.
    for (HANDLE* h : {&taskRead, &replyWrite, &outputWrite, &traceWrite, &nullDevice}) closeHandle(*h);
    parts_->process = process.hProcess;
    parts_->processId = process.dwProcessId;
    parts_->job = job;
    parts_->task = taskWrite;
    parts_->reply = replyRead;
    parts_->output = outputRead;
    // stop() leaves the trace pipe of an earlier worker open; it is replaced here.
    closeHandle(parts_->trace);
    parts_->trace = traceRead;
    parts_->reaped = false;
    end_ = WorkerEnd{};
    escaped_.clear();
    token_ = freshWorkerToken();
    replies_ = FrameReader(token_);
    // A worker that is already gone (its start failed after the process
    // was made) cannot take the hello; the wait for its answer then says
    // how it ended, which an error here could not.
    send(1 /* hello */, std::string());
    return true;
}

// Writes the whole frame, however many writes that takes, and blocks while the pipe is full. False
// when there is no worker or the write fails; part of the frame may then already have been sent.
bool PluginWorker::send(std::uint32_t kind, const std::string& payload)
{
    if (parts_->task == nullptr) return false;
    const std::string bytes = encodeFrame(token_, kind, payload);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(parts_->task, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

namespace {

// Hands what is there now to whichever targets are not null; false when the pipe has ended or a
// read fails. One call takes at most 64 pieces of 64 KiB, 4 MiB, so a worker that writes without
// pause cannot keep the caller from its other checks. `any` is only ever set, so one flag can
// gather several calls.
bool drain(HANDLE pipe, BoundedTail* tail, FrameReader* frames, std::string* text, bool& any)
{
    static char buffer[1 << 16];
    for (int chunk = 0; chunk < 64; ++chunk) {
        DWORD got = 0;
        if (!readAvailable(pipe, buffer, sizeof buffer, got)) return false;
        if (got == 0) return true;
        any = true;
        if (tail) tail->append(buffer, got);
        if (frames) frames->feed(buffer, got);
        if (text) text->append(buffer, got);
    }
    return true;
}

// A process ended by an unhandled exception has the exception's code as its exit code. So
// 0xC0000005 counts as Exception and 3 as Exited; a worker that itself exits with a code in that
// range is taken for an exception too.
WorkerEnd endFromExitCode(DWORD code)
{
    WorkerEnd end;
    if (code >= 0xC0000000u || code == 0x80000003u || code == 0x80000001u) {
        end.how = WorkerEnd::How::Exception;
    } else {
        end.how = WorkerEnd::How::Exited;
    }
    end.code = code;
    return end;
}

}  // namespace

// Returns one frame per call. Negative `seconds` means no limit, and 0 means one look at the
// pipes. A timeout or a broken stream leaves the worker running: the caller has to stop it.
PluginWorker::Wait PluginWorker::receive(Frame& frame, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    int idle = 0;
    for (;;) {
        // In raw mode the bytes go out unsplit as a frame of kind 0. The swap with the cleared
        // payload empties rawBytes_, so no byte is given twice.
        if (raw_ && !rawBytes_.empty()) {
            frame.kind = 0;
            frame.payload.clear();
            frame.payload.swap(rawBytes_);
            return Wait::Frame;
        }
        // One drain may bring several frames; those left over are handed out here before any pipe
        // is read, even when the worker has ended since.
        if (replies_.next(frame)) return Wait::Frame;
        if (replies_.broken()) return Wait::Broken;
        if (parts_->process == nullptr || parts_->reaped) return Wait::Ended;
        bool any = false;
        // The output is emptied on every round, because a worker blocked on a full output pipe
        // would never get to its answer.
        if (parts_->output != nullptr && !drain(parts_->output, &output_, nullptr, nullptr, any))
            closeHandle(parts_->output);
        if (parts_->reply != nullptr &&
            !drain(parts_->reply, nullptr, raw_ ? nullptr : &replies_, raw_ ? &rawBytes_ : nullptr, any)) {
            closeHandle(parts_->reply);
        }
        if (raw_ && !rawBytes_.empty()) continue;
        if (replies_.next(frame)) return Wait::Frame;
        if (replies_.broken()) return Wait::Broken;
        if (WaitForSingleObject(parts_->process, 0) == WAIT_OBJECT_0) {
            // The worker may have written between the drain above and its end, so both pipes are
            // read once more. A frame found now is returned first, and a later call comes back
            // here to report the end.
            if (parts_->reply != nullptr) {
                drain(parts_->reply, nullptr, raw_ ? nullptr : &replies_, raw_ ? &rawBytes_ : nullptr, any);
            }
            if (parts_->output != nullptr) drain(parts_->output, &output_, nullptr, nullptr, any);
            if (raw_ && !rawBytes_.empty()) {
                frame.kind = 0;
                frame.payload.clear();
                frame.payload.swap(rawBytes_);
                return Wait::Frame;
            }
            if (replies_.next(frame)) return Wait::Frame;
            DWORD code = 0;
            GetExitCodeProcess(parts_->process, &code);
            // Worked out before stop(), which closes the process handle and would set an end still
            // marked Running to Killed; the real end is put back afterwards.
            const WorkerEnd how = endFromExitCode(code);
            stop();
            end_ = how;
            return Wait::Ended;
        }
        if (seconds >= 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) {
            return Wait::TimedOut;
        }
        // Anonymous pipes cannot be waited on: look again at once while
        // answers flow, then soon, or at once when the worker ends.
        if (any) {
            idle = 0;
        } else if (++idle > 50) {
            // After more than 50 empty rounds in a row the loop sleeps for up to 1 ms each time
            // instead of only yielding, but wakes at once if the worker ends.
            WaitForSingleObject(parts_->process, 1);
        } else {
            SwitchToThread();
        }
    }
}

// Returns the trace up to the next end mark, without the mark, and keeps what follows for the next
// call. It has no time limit: while the worker runs, it returns only once the mark arrives or the
// pipe ends.
std::string PluginWorker::takeTrace()
{
    char hex[24];
    // The mark carries the token as 16 hex digits and a newline: a token of 0x2a gives
    // 000000000000002a. Trace text without this worker's token is therefore not taken for the end.
    std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(token_));
    const std::string mark = std::string(kTraceEndMark) + hex;
    for (;;) {
        const std::size_t at = traceBuffer_.find(mark);
        if (at != std::string::npos) {
            std::string lines = traceBuffer_.substr(0, at);
            traceBuffer_.erase(0, at + mark.size());
            return lines;
        }
        // With the pipe closed no mark can come any more, so the rest is returned as it is; calls
        // after that give an empty string.
        if (parts_->trace == nullptr) {
            std::string lines;
            lines.swap(traceBuffer_);
            return lines;
        }
        bool any = false;
        if (!drain(parts_->trace, nullptr, nullptr, &traceBuffer_, any)) {
            // The worker is gone; what it wrote before is looked at first.
            closeHandle(parts_->trace);
            continue;
        }
        if (!any) {
            // A process the worker started may still hold the write end, so the pipe need not end
            // with the worker. One last look finding nothing is taken as the end.
            if (parts_->process == nullptr || parts_->reaped) {
                drain(parts_->trace, nullptr, nullptr, &traceBuffer_, any);
                if (!any) {
                    closeHandle(parts_->trace);
                    continue;
                }
            }
            Sleep(1);
        }
    }
}

// Returns the present block if it is large enough, else replaces it. Growing changes the address,
// so pointers into the old block must not be kept across a call. The worker must be running, as it
// is given a handle of its own.
SharedBlock* PluginWorker::shared(std::size_t bytes, std::string& error)
{
    if (block_.address != nullptr && block_.size >= bytes) return &block_;
    const std::size_t page = 1 << 16;
    // Rounded up to whole 64 KiB steps: 70000 bytes give (70000 + 65535) / 65536 = 2 steps, 131072
    // bytes.
    const std::size_t size = (bytes + page - 1) / page * page;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32),
                                        static_cast<DWORD>(size & 0xffffffffu), nullptr);
    void* address = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
    HANDLE inWorker = nullptr;
    if (address != nullptr &&
        !DuplicateHandle(GetCurrentProcess(), mapping, parts_->process, &inWorker, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        UnmapViewOfFile(address);
        address = nullptr;
    }
    if (address == nullptr) {
        error = "could not map shared memory for the worker (" + describeLastWindowsError() + ")";
        if (mapping != nullptr) CloseHandle(mapping);
        return nullptr;
    }
    if (block_.address != nullptr) {
        // The contents up to the old size, as on Linux.
        std::memcpy(address, block_.address, block_.size);
        UnmapViewOfFile(block_.address);
    }
    closeHandle(parts_->mapping);
    parts_->mapping = mapping;
    block_.address = address;
    block_.size = size;
    // The ticket is the handle's value in the worker's own handle table; it means nothing in
    // kxhost.
    block_.ticket = reinterpret_cast<std::uintptr_t>(inWorker);
    return &block_;
}

namespace {

// Under Wine its own service processes (the desktop's explorer.exe first)
// are started on demand as children of whichever process first needs
// them, kxhost's too: they are Wine's, never the plug-in's, and ending
// one would take the desktop from every other program in the prefix.
bool isWinesOwnProcess(const wchar_t* image)
{
    // Wine's ntdll exports this function and Windows' own does not; the answer cannot change while
    // kxhost runs, so it is looked up once.
    static const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!underWine) return false;
    for (const wchar_t* own : {L"explorer.exe", L"services.exe", L"winedevice.exe", L"plugplay.exe", L"rpcss.exe",
                               L"svchost.exe", L"conhost.exe"}) {
        if (_wcsicmp(image, own) == 0) return true;
    }
    return false;
}

}  // namespace

// May be called at any time and more than once: the killing is done only for a worker not yet
// reaped, and closing cleared handles does nothing.
void PluginWorker::stop()
{
    if (parts_->process != nullptr && !parts_->reaped) {
        // A process that left the job (started with another parent) is
        // beyond it: named, and ended here where it can be found: a child
        // of kxhost's that is not in the job.
        if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0); snapshot != INVALID_HANDLE_VALUE) {
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof entry;
            const DWORD self = GetCurrentProcessId();
            for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
                if (entry.th32ParentProcessID != self && entry.th32ParentProcessID != parts_->processId) continue;
                if (entry.th32ProcessID == parts_->processId) continue;
                if (isWinesOwnProcess(entry.szExeFile)) continue;
                HANDLE other =
                    OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
                if (other == nullptr) continue;
                BOOL inJob = FALSE;
                IsProcessInJob(other, parts_->job, &inJob);
                bool another = false;
                // Workers of other PluginWorker objects are children of kxhost outside this job
                // too; being in another noted job is what spares them.
                for (std::atomic<HANDLE>& slot : runningJobs) {
                    HANDLE job = slot.load();
                    BOOL inOther = FALSE;
                    if (job != nullptr && job != parts_->job && IsProcessInJob(other, job, &inOther) && inOther) {
                        another = true;
                    }
                }
                // Being a child of kxhost in no noted job is the whole test, so a helper that
                // kxhost starts itself while a worker runs would be named and ended here as well.
                if (!inJob && !another && entry.th32ParentProcessID == self) {
                    // Each UTF-16 unit of the name takes at most three bytes in UTF-8.
                    char name[MAX_PATH * 3];
                    WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, name, sizeof name, nullptr, nullptr);
                    escaped_.push_back(std::string(name) + " (process " + std::to_string(entry.th32ProcessID) + ")");
                    TerminateProcess(other, 1);
                }
                CloseHandle(other);
            }
            CloseHandle(snapshot);
        }
        // Ends the worker and all its descendants in the job together. The wait, 5 seconds at
        // most, lets the process be gone before its exit code is read.
        TerminateJobObject(parts_->job, 1);
        WaitForSingleObject(parts_->process, 5000);
        // Only an end nobody has recorded yet becomes Killed.
        if (end_.how == WorkerEnd::How::Running) {
            DWORD code = 0;
            GetExitCodeProcess(parts_->process, &code);
            end_.how = WorkerEnd::How::Killed;
            end_.code = code;
        }
        forgetJob(parts_->job);
    }
    parts_->reaped = true;
    closeHandle(parts_->process);
    closeHandle(parts_->job);
    closeHandle(parts_->task);
    closeHandle(parts_->reply);
    closeHandle(parts_->output);
}

void PluginWorker::takeRawReplies()
{
    raw_ = true;
    // Bytes already read but not yet taken as frames go first, so the raw stream keeps its order;
    // later reads are added behind them and bypass the frame reader.
    rawBytes_ += replies_.takePending();
}

// Waits for the worker to end and drops any frames still coming; whatever the result, the worker
// is stopped on return. `seconds` counts anew after each dropped frame: with 2, a frame at 1.5 s
// allows waiting until 3.5 s.
PluginWorker::Wait PluginWorker::finish(double seconds)
{
    Frame frame;
    for (;;) {
        const Wait wait = receive(frame, seconds);
        if (wait == Wait::Frame) continue;
        if (wait != Wait::Ended) stop();
        return wait;
    }
}

// Only kills: the slots and handles stay as they are, and each worker's own stop() still clears
// them.
void endAllWorkers()
{
    for (std::atomic<HANDLE>& slot : runningJobs) {
        HANDLE job = slot.load();
        if (job != nullptr) TerminateJobObject(job, 1);
    }
}
