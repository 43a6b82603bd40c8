// The words for how a worker ended, on both builds: a worker of the Linux
// build ends by a signal, one of the Windows build with an exception code.
#include <csignal>
#include <cstdio>

#include "plugin_worker.h"

// The cases outside the guard are the signals that standard C++ defines, so they compile on
// Windows too. A signal without a case keeps its number, so 10 on x86 Linux reads "signal 10".
std::string signalDescription(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV, segmentation fault";
    case SIGFPE: return "SIGFPE, arithmetic exception";
    case SIGILL: return "SIGILL, illegal instruction";
    case SIGABRT: return "SIGABRT, abort";
    case SIGTERM: return "SIGTERM, termination";
    case SIGINT: return "SIGINT, interrupt";
#if !defined(_WIN32)
    case SIGBUS: return "SIGBUS, bus error";
    case SIGSYS: return "SIGSYS, bad system call";
    case SIGTRAP: return "SIGTRAP, trace or breakpoint trap";
    case SIGKILL: return "SIGKILL";
    case SIGALRM: return "SIGALRM, alarm clock";
    case SIGHUP: return "SIGHUP, hangup";
    case SIGPIPE: return "SIGPIPE, broken pipe";
    case SIGXCPU: return "SIGXCPU, CPU time limit exceeded";
    case SIGXFSZ: return "SIGXFSZ, file size limit exceeded";
#endif
    default: return "signal " + std::to_string(signal);
    }
}

// An empty result is a normal answer for a code not listed: describeWorkerEnd() then prints the
// number alone, without a comma.
std::string exceptionDescription(unsigned long code)
{
    switch (code) {
    case 0xC0000005ul: return "access violation";
    case 0xC00000FDul: return "stack overflow";
    case 0xC0000094ul: return "integer division by zero";
    case 0xC000001Dul: return "illegal instruction";
    case 0x80000003ul: return "breakpoint";
    case 0xC0000409ul: return "fast fail";
    case 0xC0000374ul: return "heap corruption";
    case 0xC0000142ul: return "a DLL failed to initialise";
    default: return "";
    }
}

namespace {

// Signals that a crash raises; the others are a request to end.
bool isCrashSignal(unsigned long signal)
{
    // This choice decides who gets the blame in describeWorkerEnd(): true reads as a crash of the
    // module, false as the plug-in ending the process. A signal added to onCrash()'s list belongs
    // here as well.
    switch (signal) {
    case SIGSEGV:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
#if !defined(_WIN32)
    case SIGBUS:
    case SIGSYS:
    case SIGTRAP:
#endif
        return true;
    default:
        return false;
    }
}

} // namespace

std::string describeWorkerEnd(const WorkerEnd& end)
{
    switch (end.how) {
    case WorkerEnd::How::Exited:
        return "the plug-in ended the process (exit status " + std::to_string(end.code) + ")";
    case WorkerEnd::How::Signalled:
        if (isCrashSignal(end.code)) return "the module crashed (" + signalDescription(static_cast<int>(end.code)) + ")";
        return "the plug-in ended the process (" + signalDescription(static_cast<int>(end.code)) + ")";
    case WorkerEnd::How::Exception: {
        char code[16];
        // Padded to eight digits, so 0xC00000FD comes out as ten characters and fits the buffer
        // with its terminator.
        std::snprintf(code, sizeof code, "0x%08lX", end.code);
        const std::string words = exceptionDescription(end.code);
        return "the module crashed (exception " + std::string(code) + (words.empty() ? "" : ", " + words) + ")";
    }
    // On POSIX a SIGKILL arrives here and not as Signalled, because endFromWaitStatus() gives it a
    // value of its own; end.code is not read.
    case WorkerEnd::How::Killed:
#if defined(_WIN32)
        return "the worker was ended";
#else
        return "the plug-in ended the process (SIGKILL)";
#endif
    // Vanished stands for a wait status that is neither an exit nor a signal. With every value
    // listed and no default, a compiler can warn when How gains one.
    case WorkerEnd::How::Running:
    case WorkerEnd::How::Vanished:
        break;
    }
    return "the worker ended without a word";
}
