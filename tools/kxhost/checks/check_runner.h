// Runs one check in a child process with a time limit, so that a module
// that crashes or hangs fails that check instead of taking kxhost down.
#pragma once

#include <string>

#include "checks.h"

struct CheckOutcome {
    bool passed = false;
    std::string detail;  // why it failed: the check's own words, a crash or the time bound
    std::string trace;   // everything the check printed (its --trace lines)
};

// `selfPath` is kxhost's own executable (needed where a child is a new
// process rather than a fork). `checkName` may also be kLoadProbe.
CheckOutcome runCheckInChild(const std::string& selfPath, const std::string& checkName,
                             const std::string& modulePath, bool trace, double timeoutSeconds);

// The child's side: runs the check in this process and prints its trace and
// a final result line to standard output. Returns the exit status.
int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace);

// Not a check: loads the file and probes `_mod_descrip` (module_record_probe.h),
// to tell a bad file (exit status 2) from a module that fails checks, and,
// before eval or preview use a file in their own process, a file that would
// crash them.
constexpr const char* kLoadProbe = "load-probe";

// The hidden command line of a check child: kxhost __run-check NAME MODULE [--trace]
constexpr const char* kRunCheckCommand = "__run-check";
