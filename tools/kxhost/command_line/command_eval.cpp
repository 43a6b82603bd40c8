// kxhost eval MODULE: one Distance per input line.
//
// Input lines are "x y z" (N and Iterations not connected) or
// "x y z N Iterations" (both connected), numbers as strtod reads them
// ("nan" and "inf" included). Blank lines and lines starting with # are
// skipped. Output: one Distance per line, 17 significant digits.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "commands.h"
#include "line_reader.h"
#include "plugin_session.h"
#include "system_reason.h"

namespace {

bool endsNumber(char c)
{
    return c == '\0' || c == '\n' || c == ' ' || c == '\t' || c == '\r';
}

// One number at `p`, as strtod reads it; null when there is none or it runs
// into something else. from_chars first: for the plain decimal, "inf" and
// "nan" forms it reads, it gives strtod's value (both round correctly) much
// faster; whatever it does not take ("+1", "0x1p-1", ...) goes to strtod.
const char* parseNumber(const char* p, const char* lineEnd, double& value)
{
    const std::from_chars_result fast = std::from_chars(p, lineEnd, value);
    if (fast.ec == std::errc() && endsNumber(*fast.ptr)) return fast.ptr;
    char* end = nullptr;
    value = std::strtod(p, &end);
    if (end == p || !endsNumber(*end)) return nullptr;
    return end;
}

// Reads up to `maximum` numbers; returns how many, or -1 when something that
// is not a number stands on the line.
int parseNumbers(const std::string& line, double* numbers, int maximum)
{
    int count = 0;
    const char* p = line.c_str();
    const char* lineEnd = p + line.size();
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
        if (*p == '\0' || *p == '\n') return count;
        if (count == maximum) return -1;
        p = parseNumber(p, lineEnd, numbers[count]);
        if (p == nullptr) return -1;
        ++count;
    }
}

// %.17g, without printf's cost: to_chars' general format with a precision
// is specified to give printf's text.
bool printExactly(double value)
{
    char text[40];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 17);
    *written.ptr = '\n';
    const std::size_t length = static_cast<std::size_t>(written.ptr + 1 - text);
    return std::fwrite(text, 1, length, stdout) == length;
}

// A write that fails (a full disk, a closed stream) stops the run with the
// system's reason.
void reportWriteFailure(int errorNumber)
{
    std::fprintf(stderr, "kxhost: standard output: cannot write (%s)\n", describeErrno(errorNumber).c_str());
}

} // namespace

int runEval(const EvalOptions& options)
{
    const bool trace = options.trace;
    const std::string& modulePath = options.modulePath;

    resetStandInHost();
    standInHost().tracing = trace;
    PluginSession session;
    std::string error;
    if (!openPluginSession(modulePath, session, error)) {
        std::fprintf(stderr, "kxhost: %s: %s\n", modulePath.c_str(), error.c_str());
        return kExitBadInput;
    }
    // One node with N and Iterations left unconnected, one with both connected.
    standInHost().powerConnected = false;
    standInHost().iterationsConnected = false;
    NodeInstance defaults = callCreate(session, standInNodeId(1));
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    NodeInstance connected = callCreate(session, standInNodeId(2));
    if (defaults == nullptr || connected == nullptr) {
        std::fprintf(stderr, "kxhost: %s: create returned null\n", modulePath.c_str());
        if (defaults) callDestroy(session, defaults);
        if (connected) callDestroy(session, connected);
        closePluginSession(session);
        return kExitBadInput;
    }
    const OutputHandle defaultsOutput = distanceOutputOf(standInNodeId(1));
    const OutputHandle connectedOutput = distanceOutputOf(standInNodeId(2));

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    int status = kExitOk;
    std::string line;
    long lineNumber = 0;
    LineReader input(stdin);
    while (input.next(line)) {
        ++lineNumber;
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;

        double numbers[5];
        // The parser stops at a NUL as at the end of the text, so a line
        // with one inside is refused here, not read in part.
        const int count = line.find('\0') == std::string::npos ? parseNumbers(line, numbers, 5) : -1;
        if (count != 3 && count != 5) {
            std::fflush(stdout);
            std::fprintf(stderr, "kxhost: standard input line %ld: expected \"x y z\" or \"x y z N Iterations\", got %s\n",
                         lineNumber, quotedForMessage(line).c_str());
            status = kExitBadInput;
            break;
        }
        HostSample sample;
        sample.position[0] = numbers[0];
        sample.position[1] = numbers[1];
        sample.position[2] = numbers[2];
        if (count == 5) {
            sample.power = numbers[3];
            sample.iterations = numbers[4];
        }
        HostOutputSlot slot;
        if (count == 5) callEvaluate(session, connected, sample, connectedOutput, slot);
        else callEvaluate(session, defaults, sample, defaultsOutput, slot);
        if (slot.setCount.load() != 1) {
            std::fflush(stdout);
            std::fprintf(stderr, "kxhost: %s: line %ld: the module set Distance %d times instead of once\n",
                         modulePath.c_str(), lineNumber, slot.setCount.load());
            status = kExitFailed;
            break;
        }
        if (!printExactly(slot.value)) {
            status = kExitSystemFailure;
            reportWriteFailure(errno);
            break;
        }
    }
    if (input.failed()) {
        std::fflush(stdout);
        std::fprintf(stderr, "kxhost: standard input: cannot read line %ld (%s)\n", lineNumber + 1,
                     describeErrno(input.errorNumber()).c_str());
        status = kExitBadInput;
    }
    if (std::fflush(stdout) != 0 && status != kExitSystemFailure) {
        status = kExitSystemFailure;
        reportWriteFailure(errno);
    }
    callDestroy(session, defaults);
    callDestroy(session, connected);
    closePluginSession(session);
    return status;
}
