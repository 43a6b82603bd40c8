#include "result_channel.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "message_text.h"

bool ResultChannelReader::feed(const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && !hasVerdict_; ++i) {
        if (bytes[i] == '\n') {
            takeLine(pending_);
            pending_.clear();
        } else if (pending_.size() < kLongestChannelLine) {
            pending_ += bytes[i];
        }
    }
    return hasVerdict_;
}

void ResultChannelReader::takeLine(const std::string& line)
{
    const std::size_t markerLength = std::strlen(kVerdictMarker);
    if (line.compare(0, markerLength, kVerdictMarker) == 0) {
        // TOKEN PID KIND DETAIL
        const std::string rest = line.substr(markerLength);
        const std::size_t afterToken = rest.find(' ');
        const std::size_t afterPid = afterToken == std::string::npos ? afterToken : rest.find(' ', afterToken + 1);
        if (afterPid == std::string::npos || rest.compare(0, afterToken, token_) != 0 ||
            rest.substr(afterToken + 1, afterPid - afterToken - 1) != std::to_string(pid_)) {
            return;  // not the child's: a forgery, or a process the module started
        }
        const std::size_t afterKind = rest.find(' ', afterPid + 1);
        const std::string kind =
            rest.substr(afterPid + 1, afterKind == std::string::npos ? afterKind : afterKind - afterPid - 1);
        if (kind == "pass")
            kind_ = VerdictKind::Pass;
        else if (kind == "fail")
            kind_ = VerdictKind::Fail;
        else if (kind == "system")
            kind_ = VerdictKind::System;
        else
            return;
        detail_ = afterKind == std::string::npos ? "" : messageText(rest.substr(afterKind + 1), quoting::kOneLine);
        hasVerdict_ = true;
        return;
    }
    // kxhost's trace lines start with two spaces; anything else on the
    // channel is shown as a line of the trace that cannot pass for a
    // result line.
    std::string shown = messageText(line, quoting::kOneLine);
    if (shown.compare(0, 2, "  ") != 0) shown = "  ? " + shown;
    shown += '\n';
    trace_.append(shown.data(), shown.size());
}

std::string ResultChannelReader::trace() const
{
    std::string text = trace_.text();
    if (trace_.dropped() > 0) {
        // Start at a whole line: the rest of a line the bound cut goes too,
        // and is counted with what was left out.
        unsigned long long leftOut = trace_.dropped();
        if (!trace_.keptStartsALine()) {
            const std::size_t newline = text.find('\n');
            if (newline != std::string::npos) {
                leftOut += newline + 1;
                text.erase(0, newline + 1);
            }
        }
        text = "  ... (" + std::to_string(leftOut) + " bytes of trace left out)\n" + text;
    }
    return text;
}

std::string freshCheckToken()
{
    unsigned long long value = 0;
    try {
        std::random_device device;
        value = (static_cast<unsigned long long>(device()) << 32) ^ device();
    } catch (...) {
        // No random source: still unique enough to tell a forgery that does
        // not know kxhost's memory.
    }
    value ^= static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) *
             0x9e3779b97f4a7c15ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", value);
    return text;
}
