// The worker's processes on Linux (and other POSIX systems, without the
// namespace): see plugin_worker.h.
#include "plugin_worker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include "signal_names.h"
#include "system_reason.h"

namespace {

// The descriptors a worker finds its pipes at.
constexpr int kTaskDescriptor = 3;
constexpr int kReplyDescriptor = 4;
constexpr int kSharedDescriptor = 5;
constexpr int kTraceDescriptor = 6;
// Where kxhost keeps the ends it passes on, out of the way of 0 to 6.
constexpr int kHighDescriptors = 10;

// The processes to kill when kxhost is terminated: the first process of a
// namespace, or a worker's process group (negative). Fixed storage for the
// signal handler.
constexpr int kMostWorkers = 64;
volatile std::sig_atomic_t runningTargets[kMostWorkers] = {};

void noteTarget(pid_t target)
{
    for (int i = 0; i < kMostWorkers; ++i) {
        if (runningTargets[i] == 0) {
            runningTargets[i] = target;
            return;
        }
    }
}

void (*startWindowHook)(long process) = nullptr;
void (*receiveWindowHook)(long process) = nullptr;

void forgetTarget(pid_t target)
{
    for (int i = 0; i < kMostWorkers; ++i) {
        if (runningTargets[i] == target) runningTargets[i] = 0;
    }
}

sigset_t startSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const SignalRow& row : kSignals) {
        if (row.role == SignalRole::Termination) sigaddset(&set, row.number);
    }
    return set;
}

int highCopy(int descriptor)
{
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, kHighDescriptors);
    const int error = errno;
    close(descriptor);
    errno = error;
    return copy;
}

bool openPipe(int ends[2], int& error)
{
    int raw[2];
    if (pipe(raw) != 0) {
        error = errno;
        return false;
    }
    ends[0] = highCopy(raw[0]);
    if (ends[0] < 0) error = errno;
    ends[1] = highCopy(raw[1]);
    if (ends[1] < 0 && ends[0] >= 0) error = errno;
    if (ends[0] < 0 || ends[1] < 0) {
        if (ends[0] >= 0) close(ends[0]);
        if (ends[1] >= 0) close(ends[1]);
        ends[0] = ends[1] = -1;
        return false;
    }
    return true;
}

void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

void closeFrom(int first)
{
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long descriptor = first; descriptor < (most > 0 ? most : 65536); ++descriptor)
        close(static_cast<int>(descriptor));
}

// In the new process: the worker's descriptors in place, everything else
// closed, then kxhost's executable as the worker. Only async-signal-safe
// calls: kxhost may have had threads.
[[noreturn]] void becomeWorker(const char* selfPath, int nullDevice, int task, int reply, int output, int shared,
                               int trace)
{
    dup2(nullDevice, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    dup2(task, kTaskDescriptor);
    dup2(reply, kReplyDescriptor);
    dup2(shared, kSharedDescriptor);
    dup2(trace, kTraceDescriptor);
    closeFrom(kTraceDescriptor + 1);
    const sigset_t blocked = startSignals();
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    char command[] = "__worker";
    char* const arguments[] = {const_cast<char*>(selfPath), command, nullptr};
    execv(selfPath, arguments);
    _exit(127);
}

#if defined(__linux__)
// Whether this system gives kxhost a PID namespace: tried once, at the
// first worker.
enum class Namespaces { Untried, Allowed, Refused };
Namespaces namespaces = Namespaces::Untried;

bool subreaperSet = false;

// The first process of the worker's namespace: starts the worker, reaps
// every orphan of the namespace, and sends kxhost the worker's wait status
// when it ends; its own end ends every process in the namespace.
[[noreturn]] void runNamespaceFirstProcess(const char* selfPath, int nullDevice, int task, int reply, int output,
                                           int shared, int trace, int status)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t worker = fork();
    if (worker == 0) {
        close(status);
        becomeWorker(selfPath, nullDevice, task, reply, output, shared, trace);
    }
    // Keeps nothing of the worker's open: the pipes end with the worker.
    close(nullDevice);
    close(task);
    close(reply);
    close(output);
    close(shared);
    close(trace);
    int waited = worker < 0 ? (127 << 8) : 0;
    if (worker > 0) {
        for (;;) {
            int one = 0;
            const pid_t ended = waitpid(-1, &one, 0);
            if (ended == worker) {
                waited = one;
                break;
            }
            if (ended < 0 && errno != EINTR) break;
        }
    }
    const char bytes[4] = {static_cast<char>(waited & 0xff), static_cast<char>((waited >> 8) & 0xff),
                           static_cast<char>((waited >> 16) & 0xff), static_cast<char>((waited >> 24) & 0xff)};
    ssize_t written;
    do {
        written = write(status, bytes, sizeof bytes);
    } while (written < 0 && errno == EINTR);
    _exit(0);
}
#endif

WorkerEnd endFromWaitStatus(int status)
{
    WorkerEnd end;
    if (WIFEXITED(status)) {
        end.how = WorkerEnd::How::Exited;
        end.code = static_cast<unsigned long>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        end.how = WTERMSIG(status) == SIGKILL ? WorkerEnd::How::Killed : WorkerEnd::How::Signalled;
        end.code = static_cast<unsigned long>(WTERMSIG(status));
    } else {
        end.how = WorkerEnd::How::Vanished;
    }
    return end;
}

}  // namespace

struct PluginWorker::Parts {
    pid_t process = -1;  // the namespace's first process, or the worker itself
    bool inNamespace = false;
    int task = -1;    // write end
    int reply = -1;   // read end
    int output = -1;  // read end
    int trace = -1;   // read end
    int status = -1;  // read end (namespace only)
    int shared = -1;
    bool reaped = false;
};

PluginWorker::PluginWorker() : parts_(new Parts) {}

PluginWorker::~PluginWorker()
{
    stop();
    closeDescriptor(parts_->shared);
    if (block_.address != nullptr) {
        if (block_.ticket != 0)
            shmdt(block_.address);
        else
            munmap(block_.address, block_.size);
    }
    delete parts_;
}

bool PluginWorker::start(const std::string& selfPath, std::string& error)
{
    int task[2] = {-1, -1}, reply[2] = {-1, -1}, output[2] = {-1, -1}, trace[2] = {-1, -1}, status[2] = {-1, -1};
    int failure = 0;
    const auto giveUp = [&](const std::string& what) {
        for (int* ends : {task, reply, output, trace, status}) {
            closeDescriptor(ends[0]);
            closeDescriptor(ends[1]);
        }
        error = what + " (" + describeErrno(failure) + ")";
        return false;
    };
    if (!openPipe(task, failure) || !openPipe(reply, failure) || !openPipe(output, failure) ||
        !openPipe(trace, failure) || !openPipe(status, failure)) {
        return giveUp("could not create a pipe for the worker");
    }
    if (parts_->shared < 0) {
#if defined(__linux__)
        const int block = static_cast<int>(syscall(SYS_memfd_create, "kxhost-worker", 1u /* MFD_CLOEXEC */));
#else
        const int block = -1;
        errno = ENOSYS;
#endif
        if (block < 0) {
            failure = errno;
            return giveUp("could not create shared memory for the worker");
        }
        parts_->shared = highCopy(block);
        if (parts_->shared < 0) {
            failure = errno;
            return giveUp("could not create shared memory for the worker");
        }
    }
    const int nullDevice = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nullDevice < 0) {
        failure = errno;
        return giveUp("could not open the null device for the worker");
    }
    const int nullHigh = highCopy(nullDevice);
    std::fflush(stdout);
    std::fflush(stderr);
    const sigset_t blocked = startSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    pid_t child = -1;
#if defined(__linux__)
    if (namespaces != Namespaces::Refused) {
        // Like fork, with the child the first process of new user and PID
        // namespaces.
        child = static_cast<pid_t>(
            syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
        if (child == 0) {
            runNamespaceFirstProcess(selfPath.c_str(), nullHigh, task[0], reply[1], output[1], parts_->shared, trace[1],
                                     status[1]);
        }
        if (child > 0) {
            namespaces = Namespaces::Allowed;
            parts_->inNamespace = true;
        } else if (namespaces == Namespaces::Untried &&
                   (errno == EPERM || errno == EINVAL || errno == ENOSPC || errno == EUSERS || errno == ENOSYS)) {
            namespaces = Namespaces::Refused;
        }
    }
    if (child < 0 && namespaces == Namespaces::Refused) {
        if (!subreaperSet) subreaperSet = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
#else
    {
#endif
        const pid_t parent = getpid();
        child = fork();
        if (child == 0) {
            setpgid(0, 0);
#if defined(__linux__)
            prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
            if (getppid() != parent) _exit(127);
            becomeWorker(selfPath.c_str(), nullHigh, task[0], reply[1], output[1], parts_->shared, trace[1]);
        }
        if (child > 0) setpgid(child, child);
    }
    failure = errno;
    if (child > 0 && startWindowHook != nullptr) startWindowHook(static_cast<long>(child));
    if (child > 0) noteTarget(parts_->inNamespace ? child : -child);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(nullHigh);
    if (child < 0) return giveUp("could not start a worker process");
    closeDescriptor(task[0]);
    closeDescriptor(reply[1]);
    closeDescriptor(output[1]);
    closeDescriptor(trace[1]);
    closeDescriptor(status[1]);
    closeDescriptor(status[1]);
    if (!parts_->inNamespace) closeDescriptor(status[0]);
    parts_->process = child;
    parts_->reaped = false;
    parts_->task = task[1];
    parts_->reply = reply[0];
    parts_->output = output[0];
    parts_->trace = trace[0];
    parts_->status = status[0];
    for (int descriptor : {parts_->reply, parts_->output, parts_->trace, parts_->status}) {
        if (descriptor >= 0) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    }
    end_ = WorkerEnd{};
    token_ = freshWorkerToken();
    replies_ = FrameReader(token_);
    // A worker that is already gone (its start failed after the process
    // was made) cannot take the hello; the wait for its answer then says
    // how it ended, which an error here could not.
    send(1 /* hello */, std::string());
    return true;
}

bool PluginWorker::send(std::uint32_t kind, const std::string& payload)
{
    const std::string bytes = encodeFrame(token_, kind, payload);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(parts_->task, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

namespace {

// Reads what is there now; false at the end of the pipe.
bool drain(int descriptor, BoundedTail* tail, FrameReader* frames, std::string* text)
{
    char buffer[1 << 16];
    for (int chunk = 0; chunk < 64; ++chunk) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            if (tail) tail->append(buffer, static_cast<std::size_t>(got));
            if (frames) frames->feed(buffer, static_cast<std::size_t>(got));
            if (text) text->append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace

PluginWorker::Wait PluginWorker::receive(Frame& frame, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (raw_ && !rawBytes_.empty()) {
            frame.kind = 0;
            frame.payload.clear();
            frame.payload.swap(rawBytes_);
            return Wait::Frame;
        }
        if (replies_.next(frame)) return Wait::Frame;
        if (replies_.broken()) return Wait::Broken;
        if (parts_->process < 0 || parts_->reaped) return Wait::Ended;
        if (parts_->output >= 0 && !drain(parts_->output, &output_, nullptr, nullptr)) closeDescriptor(parts_->output);
        if (parts_->reply >= 0 &&
            !drain(parts_->reply, nullptr, raw_ ? nullptr : &replies_, raw_ ? &rawBytes_ : nullptr)) {
            closeDescriptor(parts_->reply);
        }
        if (raw_ && !rawBytes_.empty()) continue;
        if (replies_.next(frame)) return Wait::Frame;
        if (replies_.broken()) return Wait::Broken;
        if (receiveWindowHook != nullptr) receiveWindowHook(static_cast<long>(parts_->process));
        // Has the worker ended? Its reply pipe may stay open in a process
        // it started; the end is seen all the same.
        bool ended = false;
        if (parts_->inNamespace) {
            char bytes[4];
            const ssize_t got = read(parts_->status, bytes, sizeof bytes);
            if (got == 4) {
                const int status = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8) |
                                   (static_cast<unsigned char>(bytes[2]) << 16) |
                                   (static_cast<unsigned char>(bytes[3]) << 24);
                end_ = endFromWaitStatus(status);
                ended = true;
            } else if (got == 0) {
                end_.how = WorkerEnd::How::Killed;
                end_.code = SIGKILL;
                ended = true;
            }
        } else {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(parts_->process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == parts_->process) {
                int status = 0;
                if (info.si_code == CLD_EXITED)
                    status = (info.si_status & 0xff) << 8;
                else
                    status = info.si_status & 0x7f;
                end_ = endFromWaitStatus(status);
                ended = true;
            }
        }
        if (ended) {
            // What it wrote before it ended.
            if (parts_->reply >= 0)
                drain(parts_->reply, nullptr, raw_ ? nullptr : &replies_, raw_ ? &rawBytes_ : nullptr);
            if (parts_->output >= 0) drain(parts_->output, &output_, nullptr, nullptr);
            if (raw_ && !rawBytes_.empty()) {
                frame.kind = 0;
                frame.payload.clear();
                frame.payload.swap(rawBytes_);
                return Wait::Frame;
            }
            if (replies_.next(frame)) return Wait::Frame;
            const WorkerEnd how = end_;
            stop();
            end_ = how;
            return Wait::Ended;
        }
        int waitMilliseconds = 20;
        if (seconds >= 0) {
            const double left =
                seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (left <= 0) return Wait::TimedOut;
            if (left * 1000 < waitMilliseconds) waitMilliseconds = static_cast<int>(left * 1000) + 1;
        }
        pollfd ready[3];
        nfds_t count = 0;
        if (parts_->reply >= 0) ready[count++] = pollfd{parts_->reply, POLLIN, 0};
        if (parts_->output >= 0) ready[count++] = pollfd{parts_->output, POLLIN, 0};
        if (parts_->status >= 0) ready[count++] = pollfd{parts_->status, POLLIN, 0};
        poll(ready, count, waitMilliseconds);
    }
}

std::string PluginWorker::takeTrace()
{
    const std::string mark = std::string(kTraceEndMark) + [this] {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(token_));
        return std::string(hex);
    }();
    for (;;) {
        const std::size_t at = traceBuffer_.find(mark);
        if (at != std::string::npos) {
            std::string lines = traceBuffer_.substr(0, at);
            traceBuffer_.erase(0, at + mark.size());
            return lines;
        }
        if (parts_->trace < 0) {
            std::string lines;
            lines.swap(traceBuffer_);
            return lines;
        }
        if (!drain(parts_->trace, nullptr, nullptr, &traceBuffer_)) {
            closeDescriptor(parts_->trace);
            continue;
        }
        if (traceBuffer_.find(mark) != std::string::npos) continue;
        pollfd ready{parts_->trace, POLLIN, 0};
        if (poll(&ready, 1, 20) == 0 && (parts_->process < 0 || parts_->reaped)) {
            // The worker is gone and nothing more comes.
            drain(parts_->trace, nullptr, nullptr, &traceBuffer_);
            closeDescriptor(parts_->trace);
        }
    }
}

SharedBlock* PluginWorker::shared(std::size_t bytes, std::string& error)
{
    if (block_.address != nullptr && block_.size >= bytes) return &block_;
    const std::size_t page = 1 << 16;
    const std::size_t size = (bytes + page - 1) / page * page;
    void* address = MAP_FAILED;
    std::uint64_t ticket = 0;
    // The worker's descriptor 5, resized; where a file-size limit forbids
    // that (ulimit -f counts a memory file too), a System V segment, which
    // it does not count, marked for removal at once so that it goes with
    // the last process that has it.
    if (ftruncate(parts_->shared, static_cast<off_t>(size)) == 0) {
        address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, parts_->shared, 0);
    } else {
        const int segment = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment >= 0) {
            address = shmat(segment, nullptr, 0);
            if (address == reinterpret_cast<void*>(-1)) address = MAP_FAILED;
            shmctl(segment, IPC_RMID, nullptr);
            ticket = static_cast<std::uint64_t>(segment) + 1;
        }
    }
    if (address == MAP_FAILED) {
        error = "could not map shared memory for the worker (" + describeErrno(errno) + ")";
        return nullptr;
    }
    if (block_.address != nullptr) {
        if (block_.ticket != 0)
            shmdt(block_.address);
        else
            munmap(block_.address, block_.size);
    }
    block_.address = address;
    block_.size = size;
    block_.ticket = ticket;
    return &block_;
}

void PluginWorker::stop()
{
    if (parts_->process > 0 && !parts_->reaped) {
        const pid_t target = parts_->inNamespace ? parts_->process : -parts_->process;
        kill(target, SIGKILL);
        int status = 0;
        pid_t reaped = 0;
        for (int attempt = 0; attempt < 5000; ++attempt) {
            reaped = waitpid(parts_->process, &status, WNOHANG);
            if (reaped == parts_->process || (reaped < 0 && errno != EINTR)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        forgetTarget(target);
        if (end_.how == WorkerEnd::How::Running) {
            end_.how = WorkerEnd::How::Killed;
            end_.code = SIGKILL;
        }
#if defined(__linux__)
        // Without a namespace, what left the worker's group (setsid) was
        // adopted by kxhost: it ends here too.
        if (!parts_->inNamespace && subreaperSet) {
            bool otherWorkers = false;
            for (int i = 0; i < kMostWorkers; ++i) otherWorkers = otherWorkers || runningTargets[i] != 0;
            if (!otherWorkers) {
                for (int round = 0; round < 3; ++round) {
                    pid_t orphan;
                    while ((orphan = waitpid(-1, &status, WNOHANG)) > 0) {
                    }
                    if (DIR* tasks = opendir("/proc/self/task")) {
                        while (const dirent* entry = readdir(tasks)) {
                            if (entry->d_name[0] == '.') continue;
                            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
                            if (std::FILE* list = std::fopen(path.c_str(), "r")) {
                                long pid = 0;
                                while (std::fscanf(list, "%ld", &pid) == 1) kill(static_cast<pid_t>(pid), SIGKILL);
                                std::fclose(list);
                            }
                        }
                        closedir(tasks);
                    }
                }
            }
        }
#endif
    }
    parts_->reaped = true;
    closeDescriptor(parts_->task);
    closeDescriptor(parts_->reply);
    closeDescriptor(parts_->output);
    closeDescriptor(parts_->status);
    // The trace pipe stays open for what is left in it.
}

void PluginWorker::takeRawReplies()
{
    raw_ = true;
    rawBytes_ += replies_.takePending();
}

PluginWorker::Wait PluginWorker::finish(double seconds)
{
    Frame frame;
    for (;;) {
        const Wait wait = receive(frame, seconds);
        if (wait == Wait::Frame) continue;  // nothing more is expected: dropped
        if (wait != Wait::Ended) stop();
        return wait;
    }
}

void setWorkerStartWindowHook(void (*hook)(long process))
{
    startWindowHook = hook;
}

void setWorkerReceiveWindowHook(void (*hook)(long process))
{
    receiveWindowHook = hook;
}

void endAllWorkers()
{
    for (int i = 0; i < kMostWorkers; ++i) {
        const pid_t target = static_cast<pid_t>(runningTargets[i]);
        if (target != 0) kill(target, SIGKILL);
    }
}
