/*
 * Scans a path once for control bytes and, only if it finds one, builds an escaped copy in a
 * second pass.
 */
#include "message_text.h"

std::string pathForMessage(const std::string& path)
{
    bool plain = true;
    for (const char c : path) {
        // Where char is signed, UTF-8 bytes would be negative and pass for control bytes without
        // this.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) plain = false;
    }
    if (plain) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            // High half first: 0x1b gives 1, then b.
            quoted += "\\x";
            quoted += digits[byte >> 4];
            quoted += digits[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}
