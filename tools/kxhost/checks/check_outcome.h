// The words of a check's outcome when the check did not end with a
// verdict of its own: the time bound, an early exit, a crash, with the end
// of what the module printed; and kxhost's own failures.
#pragma once

#include <cstddef>
#include <string>

#include "check_runner.h"
#include "output_tail.h"
#include "result_channel.h"

// How much of what the module prints kxhost keeps.
constexpr std::size_t kOutputTailBytes = 4096;

// "did not finish within 2 s (hung?)".
std::string describeTime(double seconds);

// "the plug-in ended the process during record-layout (exit status 0)".
std::string describeEarlyExit(const std::string& checkName, unsigned long status);

// The outcome from what was read: the verdict if one came; otherwise
// `otherwise` (a crash, an exit, the time bound) with the end of the
// module's output quoted after it.
CheckOutcome finishOutcome(const ResultChannelReader& results, const BoundedTail& output, const std::string& otherwise);

// A failure of kxhost's own means: "could not create a pipe for the check
// (Too many open files)".
CheckOutcome systemFailureOutcome(const std::string& what, const std::string& reason);
