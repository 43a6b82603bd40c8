// The table of command-line cases (command_cases.txt): reading its records,
// filling in the placeholders and compiling the patterns. The format is
// described at the top of the table itself.
#pragma once

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

struct Pattern {
    std::string written;  // as the table has it, for messages
    std::regex regex;
};

struct CommandCase {
    std::string name;
    int line = 0;  // where its record starts
    std::vector<std::string> run;
    std::string stdinPath;
    std::string stdoutTo;
    std::vector<std::string> environment;
    double timeoutSeconds = 180;
    std::vector<std::string> before;
    int exitStatus = 0;
    std::vector<Pattern> stdoutHas, stdoutLacks, stderrHas, stderrLacks;
    std::string stdoutIs;
    std::vector<std::string> then;
    std::vector<Pattern> thenStdoutHas;
};

// What the build hands over: the words each placeholder stands for, and the
// build's traits (posix or windows; sanitized or unsanitized).
struct TableSettings {
    std::map<std::string, std::vector<std::string>> places;
    std::set<std::string> traits;
};

// The cases whose "only on" traits the build has, in the table's order.
// Throws std::runtime_error "PATH:LINE: what is wrong" for a record it
// cannot read, on any platform.
std::vector<CommandCase> readCommandTable(const std::string& path, const TableSettings& settings);

// The case's name as GoogleTest accepts it: letters, digits and '_'.
std::string testNameOf(const std::string& caseName);

// Words as a shell would show them, quoted where needed.
std::string shownCommand(const std::vector<std::string>& words);
