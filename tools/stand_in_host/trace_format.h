// How the host double's traces (and kxhost's messages that quote them)
// write pointers, doubles and the names a plug-in hands over. Other text
// from outside is shown as message_text.h says.
#pragma once

#include <string>

// "0x1a2b": a pointer that is not a known handle.
std::string describePointer(const void* pointer);

// %.17g: every double exactly, the form of traces and of eval's output.
std::string formatExactly(double value);

// A name handed over as a C string, which may be null: quoted as any field
// of a message is ("Position", "bad\x01name"), or null.
std::string quotedName(const char* name);
