// Text from outside kxhost (paths, what a plug-in printed) as one-line
// messages quote it: a newline or other control byte in a path must not
// break the one line an error is.
#pragma once

#include <string>

// The path as it is when it holds no control byte; otherwise in double
// quotes with control bytes, quotes and backslashes escaped (\n, \x7f).
// UTF-8 stays as it is.
std::string pathForMessage(const std::string& path);
