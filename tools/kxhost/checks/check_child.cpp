#include "check_runner.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "check_runner_shared.h"
#include "module_record_probe.h"

CheckOutcome parseChildOutput(const std::string& output)
{
    CheckOutcome outcome;
    const std::size_t marker = output.rfind(kCheckResultMarker);
    if (marker == std::string::npos) {
        outcome.trace = output;
        outcome.detail = "the check ended without a result";
        return outcome;
    }
    outcome.trace = output.substr(0, marker);
    std::string result = output.substr(marker + std::strlen(kCheckResultMarker));
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    outcome.passed = result.compare(0, 4, "pass") == 0;
    outcome.detail = result.size() > 5 ? result.substr(5) : "";
    return outcome;
}

std::string describeTime(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "did not finish within %g s (hung?)", seconds);
    return text;
}

int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace)
{
    prepareCheckProcess();
    if (trace) {
        // Keep every trace line of a check that then crashes.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    resetStandInHost();
    standInHost().recording = true;
    standInHost().tracing = trace;
    CheckContext context;
    context.modulePath = modulePath;
    if (checkName == kLoadProbe) {
        // What the system's loader says when it gives up on a file (glibc's
        // "Inconsistency detected by ld.so: ...") goes to standard error:
        // kept with the probe's output instead, so that the parent can quote
        // it in its one line.
        std::fflush(stderr);
        dup2(fileno(stdout), fileno(stderr));
        ModuleFile file;
        std::string error;
        if (!openModuleFile(modulePath, file, error)) {
            context.fail(error);
        } else {
            if (!probeModuleRecord(file, error)) context.fail(error);
            closeModuleFile(file);
        }
    } else if (const Check* check = findCheck(checkName)) {
        check->run(context);
    } else {
        context.fail("no such check");
    }
    std::printf("%s%s %s\n", kCheckResultMarker, context.failed ? "fail" : "pass", context.detail.c_str());
    std::fflush(stdout);
    return 0;
}
