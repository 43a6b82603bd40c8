/*
 * Runs one check in a suspended copy of kxhost, puts that process in a job that can end it and
 * what it starts, then lets it go. Two pipes come back, one for trace lines and the verdict, one
 * for printed output; a polling loop drains both until a verdict, the child's end or the deadline.
 * The job is then terminated, and finishOutcome turns what was read into the outcome. The running
 * job is published in an atomic, so that endRunningCheck can end it from elsewhere. The child uses
 * prepareCheckProcess, which makes a crash readable from the exit code.
 */
#include "check_runner.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "check_runner_shared.h"
#include "system_reason.h"
#include "utf8_files.h"

namespace {

// The job of the check child that is running, null when none: read by the
// console handler.
std::atomic<HANDLE> runningJob{nullptr};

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
    // A code not in the table gets an empty name and shows as the bare number.
    std::snprintf(text, sizeof text, "exception 0x%08lX%s", static_cast<unsigned long>(code), name);
    return text;
}

// A crash in the child ends it with the exception code, without Wine's or
// Windows' crash dialog or debugger.
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS* info)
{
    // The exception code becomes the exit code, which runCheckInChild later turns back into words.
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Quotes one argument so that the child's C runtime parses it back unchanged. Backslashes count as
// escapes only before a quote, so they are held back until the next character is known.
std::string quoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    int backslashes = 0;
    for (char ch : argument) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for the backslash, the
        // third escapes the quote.
        if (ch == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(ch);
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// An anonymous pipe whose write end the child inherits.
bool openChannel(HANDLE& readEnd, HANDLE& writeEnd)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        // Nulled so that the caller's closeHandle skips a pair that was never made.
        readEnd = writeEnd = nullptr;
        return false;
    }
    // The security attributes made both ends inheritable; the read end stays with the parent.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void closeHandle(HANDLE& handle)
{
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

// Reads what is there now, at most `size` bytes; false once the pipe has
// no writer left.
bool readAvailable(HANDLE pipe, char* buffer, DWORD size, DWORD& got)
{
    got = 0;
    DWORD available = 0;
    // ReadFile would block on an empty pipe and so defeat the time limit, hence the look first.
    // True with `got` 0 means empty but still open.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    return ReadFile(pipe, buffer, available < size ? available : size, &got, nullptr) != 0;
}

// A job that ends every process in it when its last handle closes, kxhost's
// end included.
HANDLE createKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

} // namespace

void prepareCheckProcess()
{
    // A dialog would hold the child until the time limit.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
}

void endRunningCheck()
{
    const HANDLE job = runningJob.load();
    if (job != nullptr) TerminateJobObject(job, 1);
}

CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    // Taken before any setup, so creating the pipes and the process counts against the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const std::string token = freshCheckToken();
    HANDLE resultsRead = nullptr, resultsWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    if (!openChannel(resultsRead, resultsWrite) || !openChannel(outputRead, outputWrite)) {
        // Read before the handles are closed, since a later system call may replace the last
        // error.
        const std::string reason = describeLastWindowsError();
        closeHandle(resultsRead);
        closeHandle(resultsWrite);
        return systemFailureOutcome("could not create a pipe for the check", reason);
    }
    HANDLE job = createKillOnCloseJob();
    if (job == nullptr) {
        const std::string reason = describeLastWindowsError();
        for (HANDLE* h : {&resultsRead, &resultsWrite, &outputRead, &outputWrite}) closeHandle(*h);
        return systemFailureOutcome("could not create a job object for the check", reason);
    }

    const std::string commandLine =
        quoteArgument(selfPath) + " " + kRunCheckCommand + " " + quoteArgument(checkName) + " " +
        quoteArgument(modulePath) + (trace ? " --trace" : "") + " --results " +
        std::to_string(reinterpret_cast<std::uintptr_t>(resultsWrite)) + " " + token;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Wide, so that paths outside the ANSI code page reach the child intact.
    // Suspended until it is in the job, so that nothing it starts is outside.
    std::wstring mutableLine = widenUtf8(commandLine);
    // CreateProcessW may write to its command line, hence the mutable buffer. Inheritance is on,
    // and an inherited handle keeps its value, so the number given after --results is valid in the
    // child.
    const BOOL started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    const std::string startReason = started ? "" : describeLastWindowsError();
    // The parent must drop its own write ends, or the pipes would never report that their last
    // writer has gone.
    closeHandle(resultsWrite);
    closeHandle(outputWrite);
    if (!started) {
        for (HANDLE* h : {&resultsRead, &outputRead, &job}) closeHandle(*h);
        return systemFailureOutcome("could not start a child process for the check", startReason);
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        const std::string reason = describeLastWindowsError();
        // The process is not in the job, so closing the job would not end it; it is terminated
        // directly, still suspended.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        for (HANDLE* h : {&resultsRead, &outputRead, &job, &process.hProcess, &process.hThread}) closeHandle(*h);
        return systemFailureOutcome("could not put the check's process in a job object", reason);
    }
    // Published before the child runs its first instruction, so a termination request finds the
    // job.
    runningJob.store(job);
    ResumeThread(process.hThread);
    closeHandle(process.hThread);

    ResultChannelReader channel(token, static_cast<unsigned long>(process.dwProcessId));
    BoundedTail printed(kOutputTailBytes);
    bool resultsOpen = true, outputOpen = true;
    bool timedOut = false, exited = false;
    // Static, so shared between calls: like runningJob, it allows one check at a time.
    static char buffer[1 << 16];
    for (;;) {
        // Sampled before the pipes are drained, so that what the child wrote before ending is
        // still read in this round.
        exited = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        bool any = false;
        DWORD got = 0;
        // At most 16 chunks of 64 KiB, 1 MiB a round, so a flood cannot keep the loop from the
        // deadline.
        for (int chunk = 0; resultsOpen && !channel.hasVerdict() && chunk < 16; ++chunk) {
            resultsOpen = readAvailable(resultsRead, buffer, sizeof buffer, got);
            if (got == 0) break;
            any = true;
            channel.feed(buffer, got);
        }
        for (int chunk = 0; outputOpen && chunk < 16; ++chunk) {
            outputOpen = readAvailable(outputRead, buffer, sizeof buffer, got);
            if (got == 0) break;
            any = true;
            printed.append(buffer, got);
        }
        // Tested before the deadline, so a verdict read in the last round beats the time limit.
        if (channel.hasVerdict() || exited) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // Anonymous pipes cannot be waited on: look again soon, or at once
        // when the child ends.
        if (!any) WaitForSingleObject(process.hProcess, left.count() < 2 ? static_cast<DWORD>(left.count()) : 2);
    }
    // The verdict is in, or there will be none: the child and all it started end here.
    TerminateJobObject(job, 1);
    // Termination does not wait for the process to be gone; this wait is bounded too.
    const bool ended = WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // Withdrawn before the job handle is closed, so that endRunningCheck does not load a closed
    // handle.
    runningJob.store(nullptr);
    for (HANDLE* h : {&resultsRead, &outputRead, &job, &process.hProcess}) closeHandle(*h);

    // Used by finishOutcome only when no verdict came. An exit code of 0xC0000005 is at or above
    // 0x80000000 and reads as a crash; 3 reads as an early exit. The code is looked at only if the
    // child ended by itself, so the 1 from TerminateJobObject is not reported.
    std::string otherwise;
    if (timedOut) {
        otherwise = describeTime(timeoutSeconds);
    } else if (exited && exitCode >= 0x80000000u) {
        otherwise = "the module crashed: " + exceptionName(exitCode);
    } else if (exited) {
        otherwise = describeEarlyExit(checkName, exitCode);
    }
    if (!ended) {
        otherwise += otherwise.empty() ? "" : "; ";
        otherwise += "the check process did not end when killed";
    }
    return finishOutcome(channel, printed, otherwise);
}
