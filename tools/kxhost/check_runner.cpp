/*
 * Runs one check of a module in a child process, so that a crash or a hang ends the child and not
 * the caller. runCheckInChild starts the child, by fork or by launching the program again on
 * Windows, and collects its standard output through a pipe until it ends or the time is up. The
 * child goes through runCheckHere, which prints any trace and then a marked result line.
 * parseChildOutput splits the two again, after which a timeout, a crash or a nonzero exit status
 * overrides the printed result.
 */
#include "check_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "utf8_files.h"

namespace {

// Starts with a control character so that ordinary trace text is unlikely to match it. Writer and
// parser share this constant.
constexpr const char* kResultMarker = "\x01kxhost-result ";

// Splits what the child printed into its trace and its result line.
CheckOutcome parseChildOutput(const std::string& output)
{
    CheckOutcome outcome;
    // Searches from the end because the result line is printed last; an earlier match stays part
    // of the trace.
    const std::size_t marker = output.rfind(kResultMarker);
    if (marker == std::string::npos) {
        outcome.trace = output;
        outcome.detail = "the check ended without a result";
        return outcome;
    }
    outcome.trace = output.substr(0, marker);
    std::string result = output.substr(marker + std::strlen(kResultMarker));
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    outcome.passed = result.compare(0, 4, "pass") == 0;
    // Skips the four-letter verdict and the space after it: "fail no such check" gives "no such
    // check", while "pass " has nothing left and gives an empty detail.
    outcome.detail = result.size() > 5 ? result.substr(5) : "";
    return outcome;
}

std::string describeTime(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "did not finish within %g s (hung?)", seconds);
    return text;
}

#if !defined(_WIN32)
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
#else
// Codes without a known name are still reported in hex; 0xC0000005 becomes "exception 0xC0000005
// (access violation)".
std::string exceptionName(DWORD code)
{
    char text[96];
    const char* name = code == 0xC0000005 ? " (access violation)"
                       : code == 0xC00000FD ? " (stack overflow)"
                       : code == 0xC0000094 ? " (integer division by zero)"
                       : code == 0xC000001D ? " (illegal instruction)"
                       : code == 0x80000003 ? " (breakpoint)"
                       : code == 0xC0000409 ? " (fast fail / abort)"
                                            : "";
    std::snprintf(text, sizeof text, "exception 0x%08lX%s", static_cast<unsigned long>(code), name);
    return text;
}

// A crash in the child ends it with the exception code, without Wine's or
// Windows' crash dialog or debugger.
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS* info)
{
    // TerminateProcess does not flush stdio buffers, so output printed before the crash would be
    // lost without this.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::string quoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    int backslashes = 0;
    for (char ch : argument) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        if (ch == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(ch);
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}
#endif

} // namespace

int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace)
{
#if defined(_WIN32)
    // Set before the module is opened, so that a failed load or a crash cannot put up a dialog and
    // hold the child until its timeout.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
#endif
    if (trace) {
        // Keep every trace line of a check that then crashes.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    resetStandInHost();
    standInHost().recording = true;
    standInHost().tracing = trace;
    CheckContext context;
    context.modulePath = modulePath;
    // The load probe opens and closes the module without running a check from the table, so a
    // failure here is about loading alone.
    if (checkName == kLoadProbe) {
        ModuleFile file;
        std::string error;
        if (openModuleFile(modulePath, file, error)) {
            closeModuleFile(file);
        } else {
            context.fail(error);
        }
    } else if (const Check* check = findCheck(checkName)) {
        check->run(context);
    } else {
        context.fail("no such check");
    }
    std::printf("%s%s %s\n", kResultMarker, context.failed ? "fail" : "pass", context.detail.c_str());
    std::fflush(stdout);
    // Returns 0 for a failed check too: the verdict travels in the result line, and a nonzero exit
    // status tells the parent that the process itself went wrong.
    return 0;
}

#if !defined(_WIN32)

// The forked child already has this program's code in memory, so the path is needed only by the
// Windows variant, which shares the signature.
CheckOutcome runCheckInChild(const std::string& /*selfPath*/, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    CheckOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.detail = "could not create a pipe for the check";
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and could turn up a second
    // time, in the check's trace.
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
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent. It does not flush stdio either, hence the flush before it.
        _exit(0);
    }
    // While the parent held a write end, read() would never report the end of the output.
    close(fds[1]);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        // Recomputed on each pass, so a child that keeps printing gets no extra time. The cast
        // cuts off fractions, so less than a millisecond left counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        // A failed poll, for example one interrupted by a signal, is tried again with the time
        // that remains.
        if (ready < 0) continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // Zero means that the write end is closed, which normally happens when the child ends or
        // crashes.
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The kill has to come before waitpid, which would otherwise wait for a hung child.
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    outcome = parseChildOutput(output);
    // Timeout is tested first, because the SIGKILL sent above would otherwise be reported as a
    // crash. A child that printed "pass" and crashed afterwards, say while shutting down, still
    // counts as failed.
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

#else

CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    CheckOutcome outcome;
    // Makes both pipe ends inheritable, as the child needs the write end for its standard output.
    // The read end is taken out again below, since it belongs to the parent alone.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        outcome.detail = "could not create a pipe for the check";
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoteArgument(selfPath) + " " + kRunCheckCommand + " " + quoteArgument(checkName) + " " +
                              quoteArgument(modulePath) + (trace ? " --trace" : "");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Only standard output goes into the pipe; errors and input stay connected to the parent's own
    // handles.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Wide, so that paths outside the ANSI code page reach the child intact.
    std::wstring mutableLine = widenUtf8(commandLine);
    // CreateProcessW may write to the command line, so it gets a modifiable buffer. Handle
    // inheritance has to be TRUE for the pipe to reach the child.
    if (!CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        outcome.detail = "could not start a child process for the check";
        return outcome;
    }
    // With the parent's copy closed, peeking fails once the child's end is gone, and that ends the
    // loop below.
    CloseHandle(writeEnd);
    CloseHandle(process.hThread);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        DWORD available = 0;
        // ReadFile would block on an empty pipe, so the loop first asks how much is waiting and
        // reads no more than that.
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
            break;  // the child closed its end
        }
        if (available > 0) {
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(readEnd, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr) || n == 0) {
                break;
            }
            output.append(buffer, n);
            continue;
        }
        // A zero wait merely asks whether the process has ended. It may have written more between
        // the peek and this test, so the pipe is emptied once more.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            // Drain what is left, then stop.
            while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                char buffer[4096];
                DWORD n = 0;
                if (!ReadFile(readEnd, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr))
                    break;
                output.append(buffer, n);
            }
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        // Yields between polls instead of spinning on an empty pipe.
        Sleep(2);
    }
    CloseHandle(readEnd);
    if (timedOut) {
        TerminateProcess(process.hProcess, 1);
    }
    // The exit code is final only once the process has ended, and TerminateProcess does not wait
    // for that.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);

    outcome = parseChildOutput(output);
    // Comes before the exit code tests, since the status 1 given to TerminateProcess would
    // otherwise be reported as the child's own.
    if (timedOut) {
        outcome.passed = false;
        outcome.detail = describeTime(timeoutSeconds);
    } else if (exitCode >= 0x80000000u) {
        // Exception codes such as 0xC0000005 and 0x80000003 have the top bit set;
        // exitWithExceptionCode passes them on as the exit status.
        outcome.passed = false;
        outcome.detail = "the module crashed: " + exceptionName(exitCode);
    } else if (exitCode != 0) {
        outcome.passed = false;
        outcome.detail = "the check process exited with status " + std::to_string(exitCode);
    }
    return outcome;
}

#endif
