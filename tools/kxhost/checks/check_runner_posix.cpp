#include "check_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "check_runner_shared.h"
#include "system_reason.h"

namespace {

// The process group of the check child that is running, 0 when none: read
// by the termination handlers.
volatile std::sig_atomic_t runningGroup = 0;

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::string signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGKILL: return "SIGKILL";
    default: return "signal " + std::to_string(signal);
    }
}

// A pipe whose two ends are at descriptors 3 and up, closed on exec, the
// read end not blocking: never where standard input, output or error
// belong, even when kxhost was started with some of those closed.
bool openChannel(int ends[2], int& error)
{
    int raw[2];
    if (pipe(raw) != 0) {
        error = errno;
        return false;
    }
    ends[0] = fcntl(raw[0], F_DUPFD_CLOEXEC, 3);
    error = errno;
    ends[1] = ends[0] < 0 ? -1 : fcntl(raw[1], F_DUPFD_CLOEXEC, 3);
    if (ends[1] < 0) error = errno;
    close(raw[0]);
    close(raw[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        if (ends[0] >= 0) close(ends[0]);
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return true;
}

void closeChannel(int ends[2])
{
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
}

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTerminationSignals) sigaddset(&set, signal);
    return set;
}

// The child: in a group of its own, ended with kxhost where the system
// allows, standard output and error to `output`, the verdict to `results`.
[[noreturn]] void becomeCheckChild(const std::string& checkName, const std::string& modulePath, bool trace,
                                   const std::string& token, int results[2], int output[2], pid_t parent)
{
    setpgid(0, 0);
    for (int signal : kTerminationSignals) std::signal(signal, SIG_DFL);
    const sigset_t blocked = terminationSignals();
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(3);
#else
    (void)parent;
#endif
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[0]);
    close(output[1]);
    close(results[0]);
    std::FILE* stream = fdopen(results[1], "w");
    if (stream == nullptr) _exit(3);
    _exit(runCheckHere(checkName, modulePath, trace, stream, token));
}

// Reads what is there now (the read ends do not block); false at the end.
bool readAvailable(int descriptor, char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        const ssize_t n = read(descriptor, buffer, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return true;
        }
        got = 0;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

void prepareCheckProcess()
{
}

void endRunningCheck()
{
    const pid_t group = static_cast<pid_t>(runningGroup);
    if (group > 0) kill(-group, SIGKILL);
}

CheckOutcome runCheckInChild(const std::string& /*selfPath*/, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const std::string token = freshCheckToken();
    int results[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error = 0;
    if (!openChannel(results, error) || !openChannel(output, error)) {
        closeChannel(results);
        return systemFailureOutcome("could not create a pipe for the check", describeErrno(error));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // No termination between the fork and the moment the handlers know
    // the child's group.
    const sigset_t blocked = terminationSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        becomeCheckChild(checkName, modulePath, trace, token, results, output, parent);
    }
    const int forkError = errno;
    if (child > 0) {
        setpgid(child, child);  // as the child does itself; whichever comes first
        runningGroup = child;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(results[1]);
    close(output[1]);
    results[1] = output[1] = -1;
    if (child < 0) {
        closeChannel(results);
        closeChannel(output);
        return systemFailureOutcome("could not start a child process for the check", describeErrno(forkError));
    }

    ResultChannelReader channel(token, static_cast<unsigned long>(child));
    BoundedTail printed(kOutputTailBytes);
    bool resultsOpen = true, outputOpen = true;
    bool timedOut = false, exited = false;
    siginfo_t ended{};
    char buffer[1 << 16];
    for (;;) {
        // Did the child end? Looked at without reaping it, so that its
        // group cannot be anyone else's until it has been ended below.
        ended.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child) {
            exited = true;
        }
        // Whatever is in the pipes now, a verdict written before the end included.
        std::size_t got = 0;
        for (int chunk = 0; resultsOpen && !channel.hasVerdict() && chunk < 16; ++chunk) {
            resultsOpen = readAvailable(results[0], buffer, sizeof buffer, got);
            if (got == 0) break;
            channel.feed(buffer, got);
        }
        for (int chunk = 0; outputOpen && chunk < 16; ++chunk) {
            outputOpen = readAvailable(output[0], buffer, sizeof buffer, got);
            if (got == 0) break;
            printed.append(buffer, got);
        }
        if (channel.hasVerdict() || exited) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // Woken by output or by the end of a pipe; the child's end is seen
        // within the poll's bound even while a process it started holds
        // the pipes open.
        pollfd ready[2];
        nfds_t count = 0;
        if (resultsOpen) ready[count++] = pollfd{results[0], POLLIN, 0};
        if (outputOpen) ready[count++] = pollfd{output[0], POLLIN, 0};
        poll(ready, count, static_cast<int>(left.count() < 20 ? left.count() : 20));
    }
    // The verdict is in, or there will be none: the child and all it started end here.
    kill(-child, SIGKILL);
    // Before the child is reaped, while its group's id cannot be reused.
    runningGroup = 0;
    int status = 0;
    pid_t reaped = 0;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child || (reaped < 0 && errno != EINTR)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closeChannel(results);
    closeChannel(output);

    std::string otherwise;
    if (timedOut) {
        otherwise = describeTime(timeoutSeconds);
    } else if (exited && ended.si_code == CLD_EXITED) {
        otherwise = describeEarlyExit(checkName, static_cast<unsigned long>(ended.si_status));
    } else if (exited) {
        otherwise = "the module crashed: " + signalName(ended.si_status);
    }
    if (reaped != child) {
        otherwise += otherwise.empty() ? "" : "; ";
        otherwise += "the check process did not end when killed";
    }
    return finishOutcome(channel, printed, otherwise);
}
