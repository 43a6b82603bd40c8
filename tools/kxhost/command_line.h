// What kxhost's commands share about their arguments: the exit statuses,
// the error a bad value raises, and the parsers of the values that are
// more than one number. Every error is one line that names the option and
// says what is wrong with it.
#pragma once

#include <string>
#include <vector>

// A bad argument: kxhost prints "kxhost: <message>" and exits with 2.
struct UsageError {
    std::string message;
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
// The system failed kxhost: output could not be written, memory or
// threads ran out.
constexpr int kExitSystemFailure = 3;

// "WxH" with both in [1, maximum].
void parseSize(const std::string& option, const std::string& text, int maximum, int& width, int& height);
// Comma-separated numbers, exactly `count` of them when count > 0.
std::vector<double> parseNumberList(const std::string& option, const std::string& text, std::size_t count);
