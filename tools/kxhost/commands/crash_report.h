// While eval or preview call into the plug-in in kxhost's own process, a
// crash of the plug-in must not end kxhost on a signal with nothing said,
// nor lose what was already answered, nor leave a half-written file. The
// crash report, armed around those calls, turns a crash (a signal on
// Linux, an unhandled exception on Windows) into: the pending output
// written out, kxhost's own temporary file removed, one line on standard
// error, exit status 2. It uses only async-signal-safe calls.
//
// Everything it reads is set beforehand, from the one thread that arms it;
// the plug-in may crash on any thread.
#pragma once

#include <cstddef>
#include <string>

#if !defined(_WIN32)
#include <csignal>

// The signals whose default is to end the process and that kxhost turns
// into a clean end (its check group ended, its temporary file removed)
// before it ends by the same signal.
constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
#endif

// Output that must reach standard output before the crash line: `bytes`
// and the count `*used` are read at the moment of the crash.
struct PendingOutput {
    const char* bytes = nullptr;
    const std::size_t* used = nullptr;
};

// Arms the report: `prefix` begins the line ("kxhost: plugin.p: "). Until
// disarmed, a crash prints prefix + ["line N: "] + "the module crashed
// (SIGSEGV, segmentation fault)" and exits with status 2; a module that
// calls exit() gets prefix + ["line N: "] + "the plug-in ended the process",
// status 2 too. (_exit cannot be seen.)
void armCrashReport(const std::string& prefix);
// After the plug-in's last call: exit() is kxhost's own again, while a crash
// (the module's destructors, when its library is closed or kxhost ends) is
// still one line: prefix + "the module crashed after its last call (...)".
void disarmCrashReport();

// The input line being evaluated (0: none), named in the crash line.
void setCrashLine(long line);

// Written out first, when set (null: nothing).
void setCrashPendingOutput(const PendingOutput* output);

// While a progress bar is drawn on standard error (without its newline),
// the crash line starts on a line of its own.
void setProgressLineShown(bool shown);

// A file kxhost created and removes on a crash, and also when it is
// interrupted or terminated (Ctrl-C, SIGTERM, SIGHUP) while the file is
// set; empty: none. Independent of arming.
void setFileToRemoveOnExit(const std::string& path);
