// The command line as UTF-8 words. On Windows the process's UTF-16
// command line is split and converted, so that arguments outside the ANSI
// code page arrive whole; elsewhere argv is already the system's bytes.
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
// The process's command line as UTF-8 words, without the program name.
std::vector<std::string> utf8CommandLineArguments();
#endif
