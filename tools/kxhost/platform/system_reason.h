// The system's own words for a failure, for one-line messages.
#pragma once

#include <string>

// strerror's text for an errno value ("No such file or directory").
std::string describeErrno(int error);

#if defined(_WIN32)
// FormatMessage's text for GetLastError(), without its trailing period and
// with no insert unfilled ("Bad EXE format for the file", not "... for %1").
std::string describeLastWindowsError();
#endif
