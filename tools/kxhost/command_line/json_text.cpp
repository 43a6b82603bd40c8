/*
 * Builds a JSON string literal byte by byte, replacing what JSON does not allow bare inside
 * quotes.
 */
#include "json_text.h"

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            // The unsigned copy matters: where char is signed, a UTF-8 byte such as 0xC3 would be
            // negative and pass for a control character.
            if (byte < 0x20) {
                static const char digits[] = "0123456789abcdef";
                quoted += "\\u00";
                quoted += digits[byte >> 4];
                quoted += digits[byte & 15];
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}
