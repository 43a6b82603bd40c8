// kxhost validate MODULE [--trace] [--only-failed] [--check NAME] [--timeout SECONDS]
// kxhost list-checks
#include <cstdio>
#include <sys/stat.h>

#include "check_runner.h"
#include "checks.h"
#include "commands.h"

namespace {

constexpr double kLongestTimeoutSeconds = 86400.0;

} // namespace

int runListChecks(Arguments& arguments)
{
    arguments.expectNone();
    for (const Check& check : allChecks()) {
        std::printf("%-34s %-12s %s\n", check.name, check.group, check.description);
    }
    return kExitOk;
}

int runValidate(Arguments& arguments, const std::string& selfPath)
{
    const bool trace = arguments.flag("--trace");
    const bool onlyFailed = arguments.flag("--only-failed");
    std::string only;
    const bool single = arguments.option("--check", only);
    std::string timeoutText;
    double timeout = 60.0;
    if (arguments.option("--timeout", timeoutText)) {
        timeout = parseDouble("--timeout", timeoutText);
        // A day at most: far beyond any check, and well inside the clock's range.
        if (timeout <= 0.0 || timeout > kLongestTimeoutSeconds) {
            throw UsageError{"--timeout: " + timeoutText + " is outside 0 to " +
                             std::to_string(static_cast<int>(kLongestTimeoutSeconds)) + " seconds"};
        }
    }
    const std::string modulePath = arguments.lastPositional("MODULE (the plug-in file to validate)");
    if (single && findCheck(only) == nullptr) {
        throw UsageError{"--check: no check named '" + only + "' (kxhost list-checks shows them)"};
    }

    // A file that does not load at all is bad input, not a failed check;
    // the probe runs in a child like the checks, in case loading crashes.
    const CheckOutcome load = runCheckInChild(selfPath, kLoadProbe, modulePath, false, timeout);
    if (!load.passed) {
        std::fprintf(stderr, "kxhost: %s: %s\n", modulePath.c_str(), load.detail.c_str());
        return kExitBadInput;
    }

    int passed = 0;
    int failed = 0;
    for (const Check& check : allChecks()) {
        if (single && only != check.name) continue;
        const CheckOutcome outcome = runCheckInChild(selfPath, check.name, modulePath, trace, timeout);
        if (outcome.passed) ++passed;
        else ++failed;
        if (onlyFailed && outcome.passed) continue;
        if (trace) {
            std::printf("%s: trace\n%s", check.name, outcome.trace.c_str());
        }
        if (outcome.passed) {
            std::printf("PASS %s\n", check.name);
        } else {
            std::printf("FAIL %s: %s\n", check.name, outcome.detail.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? kExitOk : kExitFailed;
}
