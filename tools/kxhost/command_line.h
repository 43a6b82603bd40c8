// Parsing of kxhost's arguments. Every error is one line that names the
// option or the argument and says what is wrong with it.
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

// The arguments after the command, with the options taken out one by one.
class Arguments {
public:
    Arguments(const std::string& command, std::vector<std::string> arguments);

    // --name present (and removed)? Given twice is an error, here and below.
    bool flag(const std::string& name);
    // --name VALUE or --name=VALUE (removed); false when absent.
    bool option(const std::string& name, std::string& value);
    // The one positional argument left once the options are taken; errors
    // name `what` when it is missing or when something else is left over.
    std::string lastPositional(const std::string& what);
    // Throws when anything is left.
    void expectNone();

    const std::string& command() const { return command_; }

private:
    void rejectRepeated(const std::string& name) const;

    std::string command_;
    std::vector<std::string> arguments_;
};

// Numbers for options: strtod / strtol of the whole text, or UsageError.
double parseDouble(const std::string& option, const std::string& text);
long parseInteger(const std::string& option, const std::string& text, long minimum, long maximum);
// "WxH" with both in [1, maximum].
void parseSize(const std::string& option, const std::string& text, int maximum, int& width, int& height);
// Comma-separated numbers, exactly `count` of them when count > 0.
std::vector<double> parseNumberList(const std::string& option, const std::string& text, std::size_t count);
