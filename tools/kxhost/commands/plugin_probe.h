// How eval, preview and overshoot take up a plug-in file: a worker
// (plugin_worker.h) is started, probes the file (loads it and checks
// `_mod_descrip`, within a time limit) and opens a session with it; the
// plug-in runs in that worker only.
#pragma once

#include <string>

#include "plugin_worker.h"
#include "worker_tasks.h"

// kExitOk with the worker ready for `kind`'s tasks. Otherwise the one line
// has been printed ("kxhost: plugin.p: " + why) and the exit status is
// returned: kExitBadInput for the file's fault (it does not load, its
// record is unsound, it hung or crashed while loading, activation was
// refused), kExitSystemFailure where the system refused a pipe or process.
// With `trace`, the trace of startup, activation and creation has been
// printed on standard output.
int openPluginWorker(PluginWorker& worker, const std::string& selfPath, const std::string& modulePath,
                     const std::string& where, SessionKind kind, bool trace, double loadSeconds);

// The end of a worker's output, for a message: "" or "; it printed \"...\"".
std::string quotedWorkerOutput(const PluginWorker& worker);

// After the last task: tells the worker to close the session and waits for
// it. kExitOk, or the one line ("the module crashed after its last call
// (...)") printed and kExitBadInput.
// With `trace`, the trace of those calls is printed on standard output first.
int finishPluginWorker(PluginWorker& worker, const std::string& where, bool trace = false);
