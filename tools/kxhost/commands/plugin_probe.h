// Before eval or preview use a plug-in file in kxhost's own process, it is
// loaded and its record probed in a child process (the checks' load probe),
// so that a file that crashes the system's loader, or a record whose
// pointers lead nowhere, costs a child and one line, not kxhost.
#pragma once

#include <string>

// kExitOk when the probe passed. Otherwise a one-line reason (without the
// path) in `error` (the loader's or the probe's words, or how the child
// ended, with the last line it printed, a loader's complaint, quoted) and
// kExitBadInput, or kExitSystemFailure where the system refused the child.
int probeBeforeUse(const std::string& selfPath, const std::string& modulePath, std::string& error);
