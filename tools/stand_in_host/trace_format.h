// How kxhost's traces and messages write pointers and doubles.
#pragma once

#include <string>

// "0x1a2b": a pointer that is not a known handle.
std::string describePointer(const void* pointer);

// %.17g: every double exactly, the form of traces and of eval's output.
std::string formatExactly(double value);
