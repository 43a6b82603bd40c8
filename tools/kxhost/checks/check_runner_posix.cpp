#include "check_runner.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "check_runner_shared.h"

namespace {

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

} // namespace

void prepareCheckProcess()
{
}

CheckOutcome runCheckInChild(const std::string& /*selfPath*/, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    CheckOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.detail = "could not create a pipe for the check";
        return outcome;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        outcome.detail = "could not start a child process for the check";
        return outcome;
    }
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        runCheckHere(checkName, modulePath, trace);
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0) continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    outcome = parseChildOutput(output);
    if (timedOut) {
        outcome.passed = false;
        outcome.detail = describeTime(timeoutSeconds);
    } else if (WIFSIGNALED(status)) {
        outcome.passed = false;
        outcome.detail = "the module crashed: " + signalName(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.passed = false;
        outcome.detail = "the check process exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

