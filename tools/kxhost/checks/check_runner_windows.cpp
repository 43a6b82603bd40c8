#include "check_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "check_runner_shared.h"
#include "utf8_files.h"

namespace {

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

} // namespace

void prepareCheckProcess()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
}

CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds)
{
    CheckOutcome outcome;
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
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Wide, so that paths outside the ANSI code page reach the child intact.
    std::wstring mutableLine = widenUtf8(commandLine);
    if (!CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        outcome.detail = "could not start a child process for the check";
        return outcome;
    }
    CloseHandle(writeEnd);
    CloseHandle(process.hThread);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        DWORD available = 0;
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
        Sleep(2);
    }
    CloseHandle(readEnd);
    if (timedOut) {
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);

    outcome = parseChildOutput(output);
    if (timedOut) {
        outcome.passed = false;
        outcome.detail = describeTime(timeoutSeconds);
    } else if (exitCode >= 0x80000000u) {
        outcome.passed = false;
        outcome.detail = "the module crashed: " + exceptionName(exitCode);
    } else if (exitCode != 0) {
        outcome.passed = false;
        outcome.detail = "the check process exited with status " + std::to_string(exitCode);
    }
    return outcome;
}

