// What the two check runners (check_runner_posix.cpp, check_runner_windows.cpp,
// one of which CMake builds) share with the child's side (check_child.cpp):
// the form of the result channel, the bounded keeping of what a child
// sends, and the words for a check that did not end with a verdict.
//
// The result channel carries lines: trace lines (each starting with two
// spaces), then one verdict line
//   "\x01kxhost-verdict TOKEN PID pass|fail|system DETAIL\n"
// whose TOKEN and PID must be those of the child kxhost started; any other
// verdict-like line is not kxhost's and is ignored.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "check_runner.h"
#include "output_tail.h"

constexpr const char* kVerdictMarker = "\x01kxhost-verdict ";

// How much of a child's sending kxhost keeps, whatever it sends.
constexpr std::size_t kOutputTailBytes = 4096;
constexpr std::size_t kTraceTailBytes = 1 << 20;
constexpr std::size_t kLongestChannelLine = 1 << 16;

enum class VerdictKind { Pass, Fail, System };

// The child's side: runs the check in this process. With `results`, sends
// the trace there and ends with the verdict line; without, prints the
// trace and PASS/FAIL to standard output. Returns the exit status.
int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace, std::FILE* results,
                 const std::string& token);

// Runs first in a check child: on Windows, a crash becomes the exit code
// instead of an error dialog; nothing to do elsewhere.
void prepareCheckProcess();

// A token no module can guess blindly: 16 hex digits from the system's
// random source. (It lies in the child's memory, where the module runs:
// a module that searches that memory can find it.)
std::string freshCheckToken();

// Splits the result channel into trace lines and the verdict, keeping a
// bounded tail of the trace.
class ResultChannelReader {
public:
    ResultChannelReader(std::string token, unsigned long pid) : token_(std::move(token)), pid_(pid) {}
    // Feeds bytes; returns true once the child's verdict has arrived.
    bool feed(const char* bytes, std::size_t count);
    bool hasVerdict() const { return hasVerdict_; }
    VerdictKind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    std::string trace() const;

private:
    void takeLine(const std::string& line);

    std::string token_;
    unsigned long pid_;
    std::string pending_;
    BoundedTail trace_{kTraceTailBytes};
    bool hasVerdict_ = false;
    VerdictKind kind_ = VerdictKind::Fail;
    std::string detail_;
};

// "did not finish within 2 s (hung?)".
std::string describeTime(double seconds);

// "the plug-in ended the process during record-layout (exit status 0)".
std::string describeEarlyExit(const std::string& checkName, unsigned long status);

// The outcome from what was read: the verdict if one came; otherwise
// `otherwise` (a crash, an exit, the time bound) with the end of the
// module's output quoted after it.
CheckOutcome finishOutcome(const ResultChannelReader& results, const BoundedTail& output,
                           const std::string& otherwise);

// A failure of kxhost's own means: "could not create a pipe for the check
// (Too many open files)".
CheckOutcome systemFailureOutcome(const std::string& what, const std::string& reason);
