// What the two check runners (check_runner_posix.cpp, check_runner_windows.cpp,
// one of which CMake builds) share with the child's side (check_child.cpp):
// how a child reports its result, and the words for a check that hung.
#pragma once

#include <string>

#include "check_runner.h"

// Marks the child's result line, after whatever its check printed.
constexpr const char* kCheckResultMarker = "\x01kxhost-result ";

// Splits what the child printed into its trace and its result line.
CheckOutcome parseChildOutput(const std::string& output);

// "did not finish within 2 s (hung?)".
std::string describeTime(double seconds);

// Runs first in a check child: on Windows, a crash becomes the exit code
// instead of an error dialog; nothing to do elsewhere.
void prepareCheckProcess();
