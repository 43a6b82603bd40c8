// The parsers of option values that are more than one number. A bad value
// throws UsageError naming the option.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exit_status.h"

// "WxH" with both in [1, maximum].
void parseSize(const std::string& option, const std::string& text, int maximum, int& width, int& height);
// Comma-separated numbers, exactly `count` of them when count > 0.
std::vector<double> parseNumberList(const std::string& option, const std::string& text, std::size_t count);
