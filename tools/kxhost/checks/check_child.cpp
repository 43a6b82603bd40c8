#include "check_child.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "check_runner.h"
#include "checks.h"
#include "message_text.h"
#include "module_record_probe.h"
#include "result_channel.h"

namespace {

// Written into the verdict line, where the POSIX parent expects the id that fork gave it. It must
// be asked for in the child itself.
unsigned long thisProcessId()
{
#if defined(_WIN32)
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Runs the check; what escapes it as a C++ exception is kxhost's own
// running out (memory, a thread), not something the module promised.
void runCheck(const std::string& checkName, CheckContext& context)
{
    try {
        if (checkName == kLoadProbe) {
            // What the system's loader says when it gives up on a file (glibc's
            // "Inconsistency detected by ld.so: ...") goes to standard error:
            // kept with the probe's output instead, so that the parent can
            // quote it in its one line.
            std::fflush(stderr);
            // From here both streams share one destination. The flush before it sends anything
            // still buffered to the old one.
            dup2(fileno(stdout), fileno(stderr));
            ModuleFile file;
            std::string error;
            if (!openModuleFile(context.modulePath, file, error)) {
                context.fail(error);
            } else {
                if (!probeModuleRecord(file, error)) context.fail(error);
                closeModuleFile(file);
            }
        } else if (const Check* check = findCheck(checkName)) {
            check->run(context);
        } else {
            // An unknown name counts as a failed check, with exit status 1, not as a usage error.
            context.fail("no such check");
        }
    } catch (const std::bad_alloc&) {
        context.failSystem("kxhost ran out of memory");
    } catch (const std::system_error& error) {
        context.failSystem(std::string("the system refused kxhost a thread or a lock (") + error.what() + ")");
    }
}

}  // namespace

int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace, std::FILE* results,
                 const std::string& token)
{
    std::FILE* traceStream = results != nullptr ? results : stdout;
    if (trace) {
        // Keep every trace line of a check that then crashes.
        std::setvbuf(traceStream, nullptr, _IONBF, 0);
    }
    setTraceOutput(traceStream);
    resetStandInHost(HandleMode::Ports, Recording::On);
    // Set after the reset, so that the caller's choice stands whatever the reset does to the flag.
    standInHost().tracing = trace;
    CheckContext context;
    context.modulePath = modulePath;
    runCheck(checkName, context);
    // The check's last call has returned: only now is there a verdict.
    const char* kind = context.systemFailed ? "system" : context.failed ? "fail" : "pass";
    const int status = context.systemFailed ? 3 : context.failed ? 1 : 0;
    if (results == nullptr) {
        if (context.failed)
            std::printf("FAIL %s: %s\n", checkName.c_str(), messageText(context.detail, quoting::kOneLine).c_str());
        else
            std::printf("PASS %s\n", checkName.c_str());
        return std::fflush(stdout) == 0 ? status : 3;
    }
    // The one-line quoting turns a newline in the detail into \n, so the verdict stays a single
    // line. With token T and process 4321, the marker is followed by "T 4321 fail no such check".
    std::fprintf(results, "%s%s %lu %s %s\n", kVerdictMarker, token.c_str(), thisProcessId(), kind,
                 messageText(context.detail, quoting::kOneLine).c_str());
    // A verdict that could not be written out counts as a system failure, even when the check
    // passed.
    return std::fflush(results) == 0 ? status : 3;
}

int runCheckCommand(const std::vector<std::string>& arguments)
{
    // The command's own name is arguments[0], so the check name and the module make three.
    if (arguments.size() < 3) {
        std::fprintf(stderr, "kxhost: %s NAME MODULE [--trace] [--results HANDLE TOKEN]\n", kRunCheckCommand);
        return 2;
    }
    bool trace = false;
    std::FILE* results = nullptr;
    std::string token;
    for (std::size_t i = 3; i < arguments.size(); ++i) {
        if (arguments[i] == "--trace") {
            trace = true;
        } else if (arguments[i] == "--results" && i + 2 < arguments.size()) {
            const unsigned long long value = std::strtoull(arguments[i + 1].c_str(), nullptr, 10);
            token = arguments[i + 2];
            i += 2;
#if defined(_WIN32)
            // On Windows the number is a system handle, which needs a C runtime descriptor before
            // it can become a stream; binary mode keeps newlines as they are.
            const int descriptor = _open_osfhandle(static_cast<intptr_t>(value), _O_WRONLY | _O_BINARY);
            results = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
#else
            results = fdopen(static_cast<int>(value), "w");
#endif
            if (results == nullptr) {
                // The index has already moved past both values: with --results at 3 it is now 5,
                // and the handle is at 4.
                std::fprintf(stderr, "kxhost: %s: the result channel %s cannot be opened\n", kRunCheckCommand,
                             arguments[i - 1].c_str());
                return 3;
            }
        } else {
            std::fprintf(stderr, "kxhost: %s: unexpected argument %s\n", kRunCheckCommand,
                         messageText(arguments[i], quoting::kQuotedField).c_str());
            return 2;
        }
    }
    return runCheckHere(arguments[1], arguments[2], trace, results, token);
}
