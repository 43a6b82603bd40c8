// The Windows exception codes kxhost names or treats as fatal, in one
// table. Plain numbers, so that both builds compile it (a Linux kxhost
// describes a Windows worker's end in its tests too) and an exception
// handler may walk it.
#pragma once

#include <string>

struct ExceptionRow {
    unsigned long code;
    // "access violation"; null: messages give the code alone.
    const char* words;
    // The plug-in's code cannot go on after it: a worker ends at once with
    // the code, before the plug-in's own handlers see it.
    bool fatal;
};

inline constexpr ExceptionRow kExceptions[] = {
    {0xC0000005ul, "access violation", true},
    {0xC00000FDul, "stack overflow", true},
    {0xC0000094ul, "integer division by zero", true},
    {0xC000001Dul, "illegal instruction", true},
    {0x80000003ul, "breakpoint", true},
    {0xC0000409ul, "fast fail", true},
    {0xC0000374ul, "heap corruption", true},
    {0xC0000096ul, nullptr, true},  // privileged instruction
    {0xC0000142ul, "a DLL failed to initialise", false},
};

// The words for `code` ("stack overflow"), or empty.
std::string exceptionDescription(unsigned long code);

// Whether `code` is fatal (above).
bool isFatalException(unsigned long code);
