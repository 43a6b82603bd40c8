// The result channel of a check: what the check's process sends kxhost,
// and kxhost's reading of it.
//
// The channel carries lines: trace lines (each starting with two spaces),
// then one verdict line
//   "\x01kxhost-verdict TOKEN PID pass|fail|system DETAIL\n"
// whose TOKEN and PID must be those of the process kxhost started; any
// other verdict-like line is not kxhost's and is ignored.
#pragma once

#include <cstddef>
#include <string>

#include "output_tail.h"

constexpr const char* kVerdictMarker = "\x01kxhost-verdict ";

// How much of the channel kxhost keeps, whatever comes.
constexpr std::size_t kTraceTailBytes = 1 << 20;
constexpr std::size_t kLongestChannelLine = 1 << 16;

enum class VerdictKind { Pass, Fail, System };

// A token no module can guess blindly: 16 hex digits from the system's
// random source. (It lies in the checking process's memory, where the
// module runs: a module that searches that memory can find it.)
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
