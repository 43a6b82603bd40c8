// Runs one check in a worker process of its own (plugin_worker.h) with a
// time limit, so that a module that crashes, hangs, exits, forks or floods
// its output fails that check instead of taking kxhost down or fooling it.
//
// The verdict travels on the worker's reply pipe (never descriptor 0, 1 or
// 2), written by the checker after the check's last call into the module
// has returned, and marked with a token fresh for each check, sent to the
// worker over its task pipe (never on a command line), and the worker's
// process id. What the module prints on its standard output and error goes
// to the worker's output pipe, of which only a bounded tail is kept. The
// worker and everything it starts end together (plugin_worker.h) at the
// verdict, at the time limit and when kxhost is terminated.
#pragma once

#include <string>

#include "checks.h"

struct CheckOutcome {
    bool passed = false;
    // The check could not be run: kxhost's own pipe, process, job or thread
    // could not be had (exit status 3, not the module's fault). `detail`
    // holds the system's reason.
    bool systemFailure = false;
    // Why it failed, one line: the check's own words, a crash, an early
    // exit or the time bound, with the end of the module's output.
    std::string detail;
    std::string trace;   // the --trace lines of the check (a bounded tail)
    std::string output;  // the end of what the module printed (a bounded tail)
};

// `selfPath` is kxhost's own executable (needed where a child is a new
// process rather than a fork). `checkName` may also be kLoadProbe. The time
// limit bounds everything from the start of the child to its verdict.
CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName, const std::string& modulePath,
                             bool trace, double timeoutSeconds);

// Not a check: loads the file and probes `_mod_descrip`, as the worker's
// own load probe does (worker_side.h); kept for `__run-check load-probe` by
// hand.
constexpr const char* kLoadProbe = "load-probe";

// The hidden command line of a check child:
//   kxhost __run-check NAME MODULE [--trace] [--results HANDLE TOKEN]
// Without --results (run by hand), the trace and "PASS NAME" or
// "FAIL NAME: why" go to standard output. Exit status 0 when the check
// passed, 1 when it failed, 3 when the system failed kxhost.
constexpr const char* kRunCheckCommand = "__run-check";

// Runs the hidden command; `arguments` start with kRunCheckCommand.
int runCheckCommand(const std::vector<std::string>& arguments);
