#include "plugin_probe.h"

#include <cstdio>

#include "check_runner.h"
#include "crash_report.h"
#include "exit_status.h"
#include "line_reader.h"

namespace {

// Loading runs the plug-in's constructors; a minute is far more than any
// file needs.
constexpr double kProbeSeconds = 60.0;

std::string lastLine(const std::string& text)
{
    std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return std::string();
    const std::size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

} // namespace

int probeBeforeUse(const std::string& selfPath, const std::string& modulePath, std::string& error)
{
    const CheckOutcome probe = runCheckInChild(selfPath, kLoadProbe, modulePath, false, kProbeSeconds);
    if (probe.passed) return kExitOk;
    error = probe.detail;
    if (probe.systemFailure) return kExitSystemFailure;
    // The loader's complaint, where the detail does not already quote it.
    const std::string said = lastLine(probe.output);
    if (!said.empty() && error.find(said) == std::string::npos) error += " (it printed " + quotedForMessage(said, 160) + ")";
    return kExitBadInput;
}

int openPluginAfterProbe(const std::string& selfPath, const std::string& modulePath, const std::string& where,
                         bool trace, PluginSession& session)
{
    std::string error;
    if (const int status = probeBeforeUse(selfPath, modulePath, error); status != kExitOk) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), error.c_str());
        return status;
    }
    resetStandInHost();
    standInHost().tracing = trace;
    // From here on the plug-in runs in this process.
    armCrashReport(where);
    if (!openPluginSession(modulePath, session, error)) {
        disarmCrashReport();
        std::fprintf(stderr, "%s%s\n", where.c_str(), error.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}
