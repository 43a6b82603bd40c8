// kxhost's command line: the commands, their options and what each value
// may be, parsed with CLI11. Help and --version go to standard output;
// every error is one line on standard error naming the option or argument.
#pragma once

#include <string>
#include <vector>

// Parses `arguments` (without the program name, as UTF-8) and runs the
// command they name. Returns the exit status.
int runCommandLine(const std::vector<std::string>& arguments, const std::string& selfPath);
