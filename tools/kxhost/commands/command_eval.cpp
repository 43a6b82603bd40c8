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

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "crash_report.h"
#include "line_reader.h"
#include "message_text.h"
#include "output_policy.h"
#include "plugin_probe.h"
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

// Answers go out through a buffer of eval's own, written with write(2)
// when full: at a crash of the plug-in the crash report writes out what it
// holds (stdio's buffer could not be written from a signal handler).
class ResultOutput {
public:
    explicit ResultOutput(bool eachLine) : eachLine_(eachLine)
    {
        pending_.bytes = buffer_;
        pending_.used = &used_;
    }

    const PendingOutput& pending() const { return pending_; }
    int errorNumber() const { return error_; }

    // %.17g, without printf's cost: to_chars' general format with a
    // precision is specified to give printf's text.
    bool add(double value)
    {
        if (sizeof buffer_ - used_ < kLongestNumber && !flush()) return false;
        const std::to_chars_result written =
            std::to_chars(buffer_ + used_, buffer_ + used_ + kLongestNumber - 1, value, std::chars_format::general, 17);
        *written.ptr = '\n';
        used_ = static_cast<std::size_t>(written.ptr + 1 - buffer_);
        return !eachLine_ || flush();
    }

    // Everything held so far; false with errorNumber() when a write fails.
    bool flush()
    {
        std::size_t done = 0;
        while (done < used_) {
            const long written = writeOut(buffer_ + done, used_ - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 && errno != 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        used_ = 0;
        return true;
    }

private:
    static long writeOut(const char* bytes, std::size_t count)
    {
#if defined(_WIN32)
        return _write(1, bytes, static_cast<unsigned>(count));
#else
        return static_cast<long>(write(1, bytes, count));
#endif
    }

    static constexpr std::size_t kLongestNumber = 40;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
    bool eachLine_;
    int error_ = 0;
    PendingOutput pending_;
};

// A write that fails (a full disk, a closed stream, a file-size limit)
// stops the run with the system's reason.
void reportWriteFailure(int errorNumber)
{
    std::fprintf(stderr, "kxhost: standard output: cannot write (%s)\n", describeErrno(errorNumber).c_str());
}

} // namespace

int runEval(const EvalOptions& options, const std::string& selfPath)
{
    const bool trace = options.trace;
    const std::string& modulePath = options.modulePath;
    const std::string where = "kxhost: " + pathForMessage(modulePath) + ": ";

    // The answers would overwrite the library that is loaded to give them.
    if (refuseStandardStreamsOnPlugin(modulePath, where)) return kExitBadInput;
    PluginSession session;
    if (const int status = openPluginAfterProbe(selfPath, modulePath, where, trace, session); status != kExitOk) {
        return status;
    }
    // One node with N and Iterations left unconnected, one with both connected.
    standInHost().powerConnected = false;
    standInHost().iterationsConnected = false;
    NodeInstance defaults = callCreate(session, standInNodeId(1));
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    NodeInstance connected = callCreate(session, standInNodeId(2));
    if (defaults == nullptr || connected == nullptr) {
        std::fprintf(stderr, "%screate returned null\n", where.c_str());
        if (defaults) callDestroy(session, defaults);
        if (connected) callDestroy(session, connected);
        closePluginSession(session);
        disarmCrashReport();
        return kExitBadInput;
    }
    const OutputHandle defaultsOutput = distanceOutputOf(standInNodeId(1));
    const OutputHandle connectedOutput = distanceOutputOf(standInNodeId(2));

    // With --trace the trace lines and the answers interleave in order:
    // both go out at once.
    if (trace) std::setvbuf(stdout, nullptr, _IONBF, 0);
    static ResultOutput output(trace);
    setCrashPendingOutput(&output.pending());

    int status = kExitOk;
    std::string line;
    long lineNumber = 0;
    LineReader input(stdin);
    while (input.next(line)) {
        ++lineNumber;
        if (input.tooLong()) {
            if (!output.flush()) {
                status = kExitSystemFailure;
                reportWriteFailure(output.errorNumber());
                break;
            }
            std::fprintf(stderr, "kxhost: standard input line %ld: longer than %zu bytes\n", lineNumber,
                         LineReader::kLongestLine);
            status = kExitBadInput;
            break;
        }
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;

        double numbers[5];
        // The parser stops at a NUL as at the end of the text, so a line
        // with one inside is refused here, not read in part.
        const int count = line.find('\0') == std::string::npos ? parseNumbers(line, numbers, 5) : -1;
        if (count != 3 && count != 5) {
            if (!output.flush()) {
                status = kExitSystemFailure;
                reportWriteFailure(output.errorNumber());
                break;
            }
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
        setCrashLine(lineNumber);
        if (count == 5) callEvaluate(session, connected, sample, connectedOutput, slot);
        else callEvaluate(session, defaults, sample, defaultsOutput, slot);
        if (slot.setCount.load() != 1) {
            if (!output.flush()) {
                status = kExitSystemFailure;
                reportWriteFailure(output.errorNumber());
                break;
            }
            std::fprintf(stderr, "%sline %ld: %s\n", where.c_str(), lineNumber,
                         describeWrongSetCount(slot.setCount.load()).c_str());
            status = kExitBadInput;
            break;
        }
        if (!output.add(slot.value)) {
            status = kExitSystemFailure;
            reportWriteFailure(output.errorNumber());
            break;
        }
    }
    setCrashLine(0);
    if (input.failed() && status == kExitOk) {
        if (output.flush()) {
            std::fprintf(stderr, "kxhost: standard input: cannot read line %ld (%s)\n", lineNumber + 1,
                         describeErrno(input.errorNumber()).c_str());
            status = kExitBadInput;
        } else {
            status = kExitSystemFailure;
            reportWriteFailure(output.errorNumber());
        }
    }
    if (status == kExitOk && !output.flush()) {
        status = kExitSystemFailure;
        reportWriteFailure(output.errorNumber());
    }
    callDestroy(session, defaults);
    callDestroy(session, connected);
    closePluginSession(session);
    setCrashPendingOutput(nullptr);
    disarmCrashReport();
    return status;
}
