// The system's own words for a failure, for one-line messages.
#pragma once

#include <string>

// strerror's text for an errno value ("No such file or directory").
std::string describeErrno(int error);

#if defined(_WIN32)
// FormatMessage's text for GetLastError(), without its trailing period and
// with its inserts left out ("%1" would otherwise stand in the message).
std::string describeLastWindowsError();
#endif
