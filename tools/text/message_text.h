// How a message or a trace shows text that came from outside (a path, a
// name or an error text a plug-in handed over, what it printed, a line of
// input), which may hold anything: one procedure, and the ways of quoting
// its callers need, each a record of rules rather than a routine of its own.
//
// Every way keeps a message on one line: a newline, a carriage return or a
// tab is written \n, \r, \t, any other control byte and DEL as \xNN (lower
// case hex). What differs is the rest:
//   quoting::kEscapedField  Position#0   a name within a trace line: every
//                           byte outside printable ASCII escaped, \" \\ \0,
//                           at most 60 bytes, then "...".
//   quoting::kQuotedField   "1 2 3\0"... (100002 bytes)   the same in double
//                           quotes, the whole text's size after a cut.
//   quoting::kOneLine       a whole line of detail: printable ASCII and
//                           valid UTF-8 as they are (quotes and backslashes
//                           too), other bytes \xNN, at most 2000 bytes, then
//                           "... (N bytes)".
//   quoting::kPath          a path as it is while it holds no control byte
//                           or DEL; otherwise all of it in double quotes,
//                           with \" and \\ too. Bytes above 0x7f stay as they
//                           are, valid UTF-8 or not; never cut.
// A bound counts the text's bytes: a UTF-8 character that begins before it
// is shown whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TextQuoting {
    enum class Quotes {
        Never,
        Always,
        WhereEscaped,  // only when a byte of the shown text needs an escape
    };
    // Bytes 0x80 and above.
    enum class HighBytes {
        Escaped,   // \xNN, every one
        Utf8Kept,  // valid UTF-8 sequences as they are, other bytes \xNN
        Kept,      // as they are
    };
    enum class Cut {
        Dots,         // "..."
        DotsAndSize,  // "... (N bytes)", N the whole text's size
    };
    static constexpr std::size_t kUnbounded = SIZE_MAX;

    Quotes quotes;
    HighBytes highBytes;
    bool escapesQuoteAndBackslash;  // \" and \\ (with WhereEscaped: only when quoted)
    bool nulAsZero;                 // \0 rather than \x00
    std::size_t limit;              // bytes of the text shown at most
    Cut cut;                        // what follows a text longer than `limit`, after any closing quote

    // The same way with another bound.
    constexpr TextQuoting upTo(std::size_t bytes) const
    {
        TextQuoting bounded = *this;
        bounded.limit = bytes;
        return bounded;
    }
};

namespace quoting {

inline constexpr TextQuoting kEscapedField{TextQuoting::Quotes::Never, TextQuoting::HighBytes::Escaped, true, true, 60,
                                           TextQuoting::Cut::Dots};
inline constexpr TextQuoting kQuotedField{TextQuoting::Quotes::Always,  TextQuoting::HighBytes::Escaped, true, true, 60,
                                          TextQuoting::Cut::DotsAndSize};
inline constexpr TextQuoting kOneLine{
    TextQuoting::Quotes::Never, TextQuoting::HighBytes::Utf8Kept, false, false, 2000, TextQuoting::Cut::DotsAndSize};
inline constexpr TextQuoting kPath{TextQuoting::Quotes::WhereEscaped, TextQuoting::HighBytes::Kept, true, false,
                                   TextQuoting::kUnbounded,           TextQuoting::Cut::DotsAndSize};

}  // namespace quoting

// `text` as `quoting` says.
std::string messageText(const std::string& text, const TextQuoting& quoting);
