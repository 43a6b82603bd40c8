/*
 * Takes a plug-in worker from start to session and, after its tasks, through the closing calls.
 * Opening goes through start, probe and an open frame; each failure prints one line beginning with
 * the caller's prefix and becomes an exit status that separates the system's fault from the
 * plug-in's. Both ends pass on the trace before they judge the outcome.
 */
#include "plugin_probe.h"

#include <cstdio>

#include "distance_service.h"
#include "exit_status.h"
#include "message_text.h"

std::string quotedWorkerOutput(const PluginWorker& worker)
{
    const std::string said = lastLineOf(worker.output());
    return said.empty() ? std::string() : "; it printed " + messageText(said, quoting::kQuotedField.upTo(160));
}

int openPluginWorker(PluginWorker& worker, const std::string& selfPath, const std::string& modulePath,
                     const std::string& where, SessionKind kind, bool trace, double loadSeconds)
{
    std::string error;
    if (!worker.start(selfPath, error)) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), error.c_str());
        return kExitSystemFailure;
    }
    bool systemFailure = false;
    // The probe comes before the open frame, so that a file that cannot be loaded is found under
    // the load limit.
    const std::string why = probeInWorker(worker, modulePath, loadSeconds, systemFailure);
    if (!why.empty()) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), why.c_str());
        worker.stop();
        return systemFailure ? kExitSystemFailure : kExitBadInput;
    }
    PayloadWriter open;
    open.text(modulePath).u32(static_cast<std::uint32_t>(kind)).u32(trace ? 1 : 0);
    Frame frame;
    // Stays Ended when the send fails, so a worker that cannot be written to is reported like one
    // that has ended.
    PluginWorker::Wait wait = PluginWorker::Wait::Ended;
    if (worker.send(kFrameOpen, open.bytes())) wait = worker.receive(frame, -1);
    // Printed whatever the outcome, so that a refused or crashed opening still shows the calls
    // that led to it.
    if (trace) {
        const std::string lines = worker.takeTrace();
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
    }
    if (wait == PluginWorker::Wait::Frame && frame.kind == kFrameDone) return kExitOk;
    // A frame other than done carries its reason as the payload; its kind alone decides which exit
    // status is returned.
    if (wait == PluginWorker::Wait::Frame) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), frame.payload.c_str());
        worker.stop();
        return frame.kind == kFrameSystem ? kExitSystemFailure : kExitBadInput;
    }
    ServiceFailure failure;
    describeWorkerFailure(worker, wait, failure);
    std::fprintf(stderr, "%s%s while starting%s\n", where.c_str(), failure.what.c_str(),
                 quotedWorkerOutput(worker).c_str());
    worker.stop();
    return kExitBadInput;
}

int finishPluginWorker(PluginWorker& worker, const std::string& where, bool trace)
{
    DistanceService service(worker);
    ServiceFailure failure;
    const bool closed = service.close(failure);
    if (trace) {
        const std::string lines = worker.takeTrace();
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
    }
    if (!closed) {
        std::fprintf(stderr, "%s%s%s\n", where.c_str(), failure.what.c_str(), quotedWorkerOutput(worker).c_str());
    }
    // Windows: a process of the plug-in's that left the worker's job.
    for (const std::string& escaped : worker.escapedProcesses()) {
        std::fprintf(stderr, "%sa process the plug-in started left its worker's job and was ended: %s\n", where.c_str(),
                     escaped.c_str());
    }
    // An escaped process fails the run even when the session closed without an error.
    return closed && worker.escapedProcesses().empty() ? kExitOk : kExitBadInput;
}
