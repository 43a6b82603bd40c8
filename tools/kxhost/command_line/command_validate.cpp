// kxhost validate MODULE [--trace] [--only-failed] [--json] [--check NAME] [--timeout SECONDS]
// kxhost list-checks
#include <cstdio>
#include <string>

#include "build_identity.h"
#include "check_runner.h"
#include "checks.h"
#include "commands.h"
#include "json_text.h"

// Prints one row per check, with the name and group padded so that the descriptions line up.
int runListChecks()
{
    for (const Check& check : allChecks()) {
        std::printf("%-34s %-12s %s\n", check.name, check.group, check.description);
    }
    return kExitOk;
}

// Probes that the module loads, then runs the chosen checks one after another, each in its own
// child. The status is kExitOk only when none of them failed.
int runValidate(const ValidateOptions& options, const std::string& selfPath)
{
    const bool trace = options.trace;
    const bool onlyFailed = options.onlyFailed;
    const std::string& only = options.check;
    const bool single = !only.empty();
    const double timeout = options.timeoutSeconds;
    const std::string& modulePath = options.modulePath;
    // An unknown name must stop here: the loop below would match nothing, and a run of 0 passed, 0
    // failed would return kExitOk.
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

    // The report names the build that made it.
    if (!options.json) std::printf("%s\n", versionLine().c_str());
    int passed = 0;
    int failed = 0;
    // The JSON entries gather here and are printed in one piece after the loop, so with --json
    // standard output stays empty until the checks are done.
    std::string checksJson;
    for (const Check& check : allChecks()) {
        if (single && only != check.name) continue;
        const CheckOutcome outcome = runCheckInChild(selfPath, check.name, modulePath, trace, timeout);
        if (outcome.passed) ++passed;
        else ++failed;
        // Counting comes first, so --only-failed shortens the list but not the totals: with 3
        // passed and 1 failed, one entry is shown and the totals still say 3 and 1.
        if (onlyFailed && outcome.passed) continue;
        if (options.json) {
            // The separator goes in front of an entry, a bare newline for the first and a comma
            // for later ones, so no trailing comma is left.
            checksJson += std::string(checksJson.empty() ? "\n" : ",\n") + "    {\"name\": " + jsonString(check.name) +
                          ", \"group\": " + jsonString(check.group) + ", \"outcome\": \"" +
                          (outcome.passed ? "passed" : "failed") + "\", \"message\": " +
                          jsonString(outcome.passed ? "" : outcome.detail) +
                          (trace ? ", \"trace\": " + jsonString(outcome.trace) : "") + "}";
            continue;
        }
        if (trace) {
            std::printf("%s: trace\n%s", check.name, outcome.trace.c_str());
        }
        if (outcome.passed) {
            std::printf("PASS %s\n", check.name);
        } else {
            std::printf("FAIL %s: %s\n", check.name, outcome.detail.c_str());
        }
        // Flushed after each check, so a slow one does not hold back the results before it.
        std::fflush(stdout);
    }
    if (options.json) {
        std::printf("{\n  \"kxhost\": %s,\n  \"commit\": %s, \"release\": %s,\n  \"module\": %s,\n  \"checks\": [%s\n  ],\n  \"passed\": %d,\n  \"failed\": %d\n}\n",
                    jsonString(buildIdentity().version).c_str(), jsonString(buildIdentity().commit).c_str(),
                    buildIdentity().release ? "true" : "false", jsonString(modulePath).c_str(), checksJson.c_str(), passed, failed);
    } else {
        std::printf("%d passed, %d failed\n", passed, failed);
    }
    return failed == 0 ? kExitOk : kExitFailed;
}
