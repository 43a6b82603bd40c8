/*
 * Turns pointers, doubles and arbitrary bytes into text fit for a trace or message. Two ways of
 * handling text share the \xNN helper: one escapes byte by byte and leaves pure printable ASCII,
 * the other walks the text and keeps whole UTF-8 sequences. The quoting functions build on the
 * first. No state is kept between calls.
 */
#include "trace_format.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

void appendHexEscape(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// The length of the valid UTF-8 sequence at `at` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // Only the second byte has bounds that depend on the lead: e0 needs a0 or more and f0 needs 90
    // or more (overlong below), ed stops at 9f (surrogates above), f4 at 8f (past U+10FFFF above).
    unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else return 0;
    // Must come before the reads below; a sequence cut off by the end of the text counts as
    // invalid.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    }
    return length;
}

} // namespace

std::string describePointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(pointer));
    return text;
}

std::string formatExactly(double value)
{
    // The longest finite result, such as -1.7976931348623157e+308, takes 24 characters plus the
    // terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string escapedForMessage(const std::string& text, std::size_t limit)
{
    std::string escaped;
    std::size_t shown = 0;
    // The limit counts input bytes, so the result can be up to four times as long, plus the dots.
    for (; shown < text.size() && shown < limit; ++shown) {
        const unsigned char c = static_cast<unsigned char>(text[shown]);
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else if (c == '\0') escaped += "\\0";
        else if (c == '\t') escaped += "\\t";
        else if (c == '\r') escaped += "\\r";
        else if (c == '\n') escaped += "\\n";
        else if (c < 0x20 || c >= 0x7f) appendHexEscape(escaped, c);
        else escaped += static_cast<char>(c);
    }
    if (shown < text.size()) escaped += "...";
    return escaped;
}

std::string quotedForMessage(const std::string& text, std::size_t limit)
{
    // Cutting first keeps escapedForMessage from adding its own "..." inside the quotes.
    std::string quoted = "\"" + escapedForMessage(text.substr(0, limit), limit) + "\"";
    if (text.size() > limit) quoted += "... (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}

std::string quotedName(const char* name)
{
    // The missing quotes tell a null pointer from a name that reads "null".
    return name != nullptr ? quotedForMessage(name) : "null";
}

std::string singleLine(const std::string& text, std::size_t limit)
{
    std::string line;
    std::size_t at = 0;
    while (at < text.size() && at < limit) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7f) {
            line += static_cast<char>(c);
            ++at;
        } else if (c == '\n') {
            line += "\\n";
            ++at;
        } else if (c == '\r') {
            line += "\\r";
            ++at;
        } else if (c == '\t') {
            line += "\\t";
            // A length of 0 falls through to the escape, which consumes one byte and tries again
            // at the next: e2 82 41 becomes \xe2\x82A.
            ++at;
        } else if (const std::size_t length = c >= 0x80 ? utf8SequenceAt(text, at) : 0) {
            line.append(text, at, length);
            at += length;
        } else {
            appendHexEscape(line, c);
            ++at;
        }
    }
    if (at < text.size()) line += "... (" + std::to_string(text.size()) + " bytes)";
    return line;
}
