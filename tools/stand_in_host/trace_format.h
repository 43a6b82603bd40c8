// How kxhost's traces and messages write pointers, doubles and text that
// came from a plug-in (names, error texts), which may hold anything.
#pragma once

#include <cstddef>
#include <string>

// "0x1a2b": a pointer that is not a known handle.
std::string describePointer(const void* pointer);

// %.17g: every double exactly, the form of traces and of eval's output.
std::string formatExactly(double value);

// Text as a message may show it, without quotes: at most `limit` bytes,
// backslash, double quote, control and non-ASCII bytes escaped (\\, \",
// \0, \t, \r, \n, \x1a, \xc3), "..." when it is longer.
std::string escapedForMessage(const std::string& text, std::size_t limit = 60);

// The same in double quotes, with "... (N bytes)" after them when the text
// is longer than `limit`: "Position", "1 2 3\0", "7777..."... (100002 bytes).
std::string quotedForMessage(const std::string& text, std::size_t limit = 60);

// A name handed over as a C string, which may be null: quoted, or null.
std::string quotedName(const char* name);

// One line of a message whatever it holds: valid UTF-8 and printable ASCII
// kept, control bytes and bytes that are not UTF-8 escaped as \xNN (\n,
// \r, \t by name), at most `limit` bytes kept, then "... (N bytes)".
std::string singleLine(const std::string& text, std::size_t limit = 2000);
