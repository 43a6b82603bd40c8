// The signals kxhost names or handles, in one table: what a message calls
// each, and which of them a crash raises and which ask a process to end.
// The Windows build knows only the few signals its C library has.
// Plain data, so that a signal handler may walk it.
#pragma once

#include <csignal>
#include <string>

enum class SignalRole {
    Crash,        // raised by a fault of the running code
    Termination,  // a request to end, whose default ends the process
    Other,
};

struct SignalRow {
    int number;
    // "SIGSEGV"; null: messages give the number alone ("signal 3").
    const char* name;
    // "segmentation fault"; null: the name alone ("SIGKILL").
    const char* words;
    SignalRole role;
};

inline constexpr SignalRow kSignals[] = {
    {SIGSEGV, "SIGSEGV", "segmentation fault", SignalRole::Crash},
    {SIGFPE, "SIGFPE", "arithmetic exception", SignalRole::Crash},
    {SIGILL, "SIGILL", "illegal instruction", SignalRole::Crash},
    {SIGABRT, "SIGABRT", "abort", SignalRole::Crash},
    {SIGTERM, "SIGTERM", "termination", SignalRole::Termination},
    {SIGINT, "SIGINT", "interrupt", SignalRole::Termination},
#if !defined(_WIN32)
    {SIGBUS, "SIGBUS", "bus error", SignalRole::Crash},
    {SIGSYS, "SIGSYS", "bad system call", SignalRole::Crash},
    {SIGTRAP, "SIGTRAP", "trace or breakpoint trap", SignalRole::Crash},
    {SIGHUP, "SIGHUP", "hangup", SignalRole::Termination},
    {SIGQUIT, nullptr, nullptr, SignalRole::Termination},
    {SIGUSR1, nullptr, nullptr, SignalRole::Termination},
    {SIGUSR2, nullptr, nullptr, SignalRole::Termination},
    {SIGALRM, "SIGALRM", "alarm clock", SignalRole::Termination},
    {SIGXCPU, "SIGXCPU", "CPU time limit exceeded", SignalRole::Termination},
    {SIGVTALRM, nullptr, nullptr, SignalRole::Termination},
    {SIGPROF, nullptr, nullptr, SignalRole::Termination},
    {SIGKILL, "SIGKILL", nullptr, SignalRole::Other},
    {SIGPIPE, "SIGPIPE", "broken pipe", SignalRole::Other},
    {SIGXFSZ, "SIGXFSZ", "file size limit exceeded", SignalRole::Other},
#endif
};

// The row of `signal`, or null.
const SignalRow* findSignal(int signal);

// Whether a crash raises `signal` (SIGSEGV, SIGBUS, ...).
bool isCrashSignal(int signal);

// "SIGSEGV, segmentation fault", "SIGKILL", or "signal 3".
std::string signalDescription(int signal);
// The same with the words in parentheses: "SIGSEGV (segmentation fault)".
std::string signalDescriptionInParentheses(int signal);
