/*
 * Turns a pointer, a double or a C string into the text a trace line carries.
 */
#include "trace_format.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "message_text.h"

std::string describePointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(pointer));
    return text;
}

std::string formatExactly(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string quotedName(const char* name)
{
    // Null stays unquoted, so it differs from a name spelled "null".
    return name != nullptr ? messageText(name, quoting::kQuotedField) : "null";
}
