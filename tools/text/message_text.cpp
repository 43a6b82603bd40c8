/*
 * Writes text of unknown content as a single line, in one pass from the first byte up to the
 * limit. messageText settles the quotes first, asking needsEscape only where they depend on the
 * text, then copies or escapes step by step. Both loops advance by what keptAt returns, so they
 * agree on which bytes stay as they are.
 */
#include "message_text.h"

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
    unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After 0xe0 a second byte below 0xa0 would be overlong; after 0xed one above 0x9f would
        // form a surrogate.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else
        return 0;
    // This comes before the reads below, which would otherwise pass the end; a sequence cut short
    // there counts as invalid.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    }
    return length;
}

// How many bytes at `at` are shown as they are (a quote and a backslash
// aside): 0 for a byte that is escaped.
std::size_t keptAt(const std::string& text, std::size_t at, const TextQuoting& quoting)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f) return 0;
    if (c < 0x80) return 1;
    switch (quoting.highBytes) {
    case TextQuoting::HighBytes::Escaped:
        return 0;
    case TextQuoting::HighBytes::Utf8Kept:
        return utf8SequenceAt(text, at);
    case TextQuoting::HighBytes::Kept:
        return 1;
    }
    return 0;
}

// A quote or backslash alone doesn't count here: under kPath, a"b stays bare, while a"b plus a
// newline becomes "a\"b\n".
bool needsEscape(const std::string& text, const TextQuoting& quoting)
{
    for (std::size_t at = 0; at < text.size() && at < quoting.limit;) {
        const std::size_t kept = keptAt(text, at, quoting);
        if (kept == 0) return true;
        at += kept;
    }
    return false;
}

}  // namespace

std::string messageText(const std::string& text, const TextQuoting& quoting)
{
    const bool quoted = quoting.quotes == TextQuoting::Quotes::Always ||
                        (quoting.quotes == TextQuoting::Quotes::WhereEscaped && needsEscape(text, quoting));
    const bool escapesQuotes =
        quoting.escapesQuoteAndBackslash && (quoted || quoting.quotes == TextQuoting::Quotes::Never);
    std::string shown = quoted ? "\"" : "";
    std::size_t at = 0;
    while (at < text.size() && at < quoting.limit) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t kept = 0;
        if (escapesQuotes && (c == '"' || c == '\\')) {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\0' && quoting.nulAsZero) {
            shown += "\\0";
        } else if ((kept = keptAt(text, at, quoting)) > 0) {
            shown.append(text, at, kept);
            // A kept sequence may carry `at` past the limit: with limit 2000, three bytes starting
            // at 1999 end at 2002.
            at += kept;
            continue;
        } else {
            appendHexEscape(shown, c);
        }
        ++at;
    }
    if (quoted) shown += '"';
    // Testing `at`, not the limit, means no cut mark follows when that last character also ends
    // the text.
    if (at < text.size()) {
        shown += quoting.cut == TextQuoting::Cut::Dots ? "..." : "... (" + std::to_string(text.size()) + " bytes)";
    }
    return shown;
}
