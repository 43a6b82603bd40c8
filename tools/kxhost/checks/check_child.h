// The checking process's side of a check: runs it in this process and
// sends the verdict (result_channel.h).
#pragma once

#include <cstdio>
#include <string>

// With `results`, sends the trace there and ends with the verdict line
// marked with `token`; without, prints the trace and PASS/FAIL to standard
// output. Returns the exit status.
int runCheckHere(const std::string& checkName, const std::string& modulePath, bool trace, std::FILE* results,
                 const std::string& token);
