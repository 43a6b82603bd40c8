// Before eval, preview or overshoot use a plug-in file in kxhost's own
// process, it is loaded and its record probed in a child process (the
// checks' load probe), so that a file that crashes the system's loader, or
// a record whose pointers lead nowhere, costs a child and one line, not
// kxhost.
#pragma once

#include <string>

#include "plugin_session.h"

// kExitOk when the probe passed. Otherwise a one-line reason (without the
// path) in `error` (the loader's or the probe's words, or how the child
// ended, with the last line it printed, a loader's complaint, quoted) and
// kExitBadInput, or kExitSystemFailure where the system refused the child.
int probeBeforeUse(const std::string& selfPath, const std::string& modulePath, std::string& error);

// The way eval, preview and overshoot take up a plug-in file: the probe,
// then the host double reset (tracing every call with `trace`), the crash
// report armed with `where` ("kxhost: plugin.p: ") and the session opened
// in this process. kExitOk with `session` open and the report armed;
// otherwise the one line has been printed, nothing stays loaded or armed,
// and the exit status is returned.
int openPluginAfterProbe(const std::string& selfPath, const std::string& modulePath, const std::string& where,
                         bool trace, PluginSession& session);
