// The words for how a worker ended, on both builds: a worker of the Linux
// build ends by a signal, one of the Windows build with an exception code.
#include <csignal>
#include <cstdio>

#include "exception_names.h"
#include "plugin_worker.h"
#include "signal_names.h"

std::string describeWorkerEnd(const WorkerEnd& end)
{
    switch (end.how) {
    case WorkerEnd::How::Exited:
        return "the plug-in ended the process (exit status " + std::to_string(end.code) + ")";
    case WorkerEnd::How::Signalled:
        // A signal ending is worded in two ways: a crash signal is put down to the module, while
        // another, such as SIGTERM, reads as the plug-in having ended the process.
        if (isCrashSignal(static_cast<int>(end.code)))
            return "the module crashed (" + signalDescription(static_cast<int>(end.code)) + ")";
        return "the plug-in ended the process (" + signalDescription(static_cast<int>(end.code)) + ")";
    case WorkerEnd::How::Exception: {
        char code[16];
        // At least eight digits, zero-padded: code 0xFD gives "0x000000FD".
        std::snprintf(code, sizeof code, "0x%08lX", end.code);
        const std::string words = exceptionDescription(end.code);
        // An exception without a known description leaves words empty, and the line then ends
        // after the code, with no dangling comma.
        return "the module crashed (exception " + std::string(code) + (words.empty() ? "" : ", " + words) + ")";
    }
    case WorkerEnd::How::Killed:
#if defined(_WIN32)
        return "the worker was ended";
#else
        return "the plug-in ended the process (SIGKILL)";
#endif
    // Running lands here too, so a call made before the end is known still returns a line. With no
    // default label, a compiler can warn when a new How value is not handled.
    case WorkerEnd::How::Running:
    case WorkerEnd::How::Vanished:
        break;
    }
    return "the worker ended without a word";
}

std::string describeWorkerEndBeforeItsHello(const WorkerEnd& end)
{
    switch (end.how) {
    case WorkerEnd::How::Exited:
        return "it ended with exit status " + std::to_string(end.code);
    case WorkerEnd::How::Signalled:
        // Crash signals are not set apart here as in describeWorkerEnd(): the text speaks only of
        // "it", because no plug-in code can be blamed yet.
        return "it ended by " + signalDescription(static_cast<int>(end.code));
    case WorkerEnd::How::Exception: {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", end.code);
        return "it ended with exception " + std::string(code);
    }
    case WorkerEnd::How::Killed:
        return "it was ended";
    case WorkerEnd::How::Running:
    case WorkerEnd::How::Vanished:
        break;
    }
    return "it ended without a word";
}
