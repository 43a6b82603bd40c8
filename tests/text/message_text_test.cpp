// The ways messages and traces show text from outside, byte for byte: what
// each escapes, keeps, quotes and cuts. kxhost's command cases see these
// bytes in its messages; here each rule has a row of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_text.h"

namespace {

// One case: `text` shown under `quoting` must come out as `shown`. Both are std::string, so they
// can hold a NUL, which would end a C string; `rule` is only the label a failure prints.
struct Row {
    const char* rule;
    TextQuoting quoting;
    std::string text;
    std::string shown;
};

// Builds a text that holds a NUL: the std::string constructor without a size would stop at the
// first one. The size counts the written NUL but not the literal's own terminator, so "1\0 2" is 4
// and "1 2 3\0" is 6.
std::string bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

void expectRows(const std::vector<Row>& rows)
{
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it. A failure
    // is reported at this line whichever test called, so the rule's text is what tells the row.
    for (const Row& row : rows) EXPECT_EQ(messageText(row.text, row.quoting), row.shown) << row.rule;
}

// This form puts no quotes around the text, writes NUL as \0 where the one-line form writes \x00,
// and marks a cut with bare dots, without the size. Even valid UTF-8 is escaped, so what is shown
// is plain ASCII.
TEST(MessageText, EscapedFieldEscapesAllButPrintableAscii)
{
    const TextQuoting field = quoting::kEscapedField;
    expectRows({
        {"printable ASCII as it is", field, "Position #1", "Position #1"},
        {"quote and backslash escaped", field, "a\"b\\c", "a\\\"b\\\\c"},
        {"NUL as \\0", field, bytes("1\0 2", 4), "1\\0 2"},
        {"tab, carriage return, newline by name", field, "\t\r\n", "\\t\\r\\n"},
        {"other control bytes and DEL in hex", field, "\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"UTF-8 in hex too", field, "\xc3\xa9", "\\xc3\\xa9"},
        {"60 bytes whole", field, std::string(60, 'n'), std::string(60, 'n')},
        {"61 bytes cut after 60", field, std::string(61, 'n'), std::string(60, 'n') + "..."},
        {"the bound counts bytes, not escapes", field, std::string(61, '\x01'),
         [] {
             // Each \x01 byte is shown as four characters, so the expected text is 60 times 4, or
             // 240 characters, and then the dots. A bound that counted output instead would stop
             // after 15 bytes.
             std::string shown;
             for (int i = 0; i < 60; ++i) shown += "\\x01";
             return shown + "...";
         }()},
    });
}

// The closing quote comes before the dots, so dots within the quotes belong to the text and dots
// after them mark a cut. The size is that of the whole text in bytes: "abcd" at a bound of 3 shows
// three bytes and reports 4.
TEST(MessageText, QuotedFieldQuotesAndSaysTheSizeOfACutText)
{
    const TextQuoting quoted = quoting::kQuotedField;
    expectRows({
        {"in double quotes", quoted, "Position", "\"Position\""},
        {"empty", quoted, "", "\"\""},
        {"escapes inside the quotes", quoted, bytes("1 2 3\0", 6), "\"1 2 3\\0\""},
        {"DEL", quoted, "1 2 \x7f", "\"1 2 \\x7f\""},
        {"UTF-8 in hex", quoted, "\xc3\xa9", "\"\\xc3\\xa9\""},
        {"60 bytes whole", quoted, std::string(60, '7'), "\"" + std::string(60, '7') + "\""},
        {"61 bytes: 60, the quote, then the size", quoted, std::string(61, '7'),
         "\"" + std::string(60, '7') + "\"... (61 bytes)"},
        {"another bound", quoted.upTo(3), "abcd", "\"abc\"... (4 bytes)"},
        {"at another bound whole", quoted.upTo(4), "abcd", "\"abcd\""},
    });
}

// A malformed sequence is escaped byte by byte, not dropped or replaced, so \xe2\x82 at the end of
// a text shows both bytes in hex. In the row with a bound of 2, the two-byte character begins at
// offset 1, below the bound, and is shown whole; the z at offset 3 is not, and the size reported
// is 4.
TEST(MessageText, OneLineKeepsValidUtf8AndEscapesTheRest)
{
    const TextQuoting line = quoting::kOneLine;
    expectRows({
        {"quotes and backslashes as they are", line, "a \"b\" \\c", "a \"b\" \\c"},
        {"newline by name", line, "first\nsecond", "first\\nsecond"},
        {"NUL in hex", line, bytes("a\0b", 3), "a\\x00b"},
        {"DEL in hex", line, "a\x7f", "a\\x7f"},
        {"escape sequences cannot reach the terminal", line, "\x1b[31m", "\\x1b[31m"},
        {"two-byte UTF-8 kept", line, "caf\xc3\xa9", "caf\xc3\xa9"},
        {"three-byte UTF-8 kept", line, "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four-byte UTF-8 kept", line, "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"a lone lead byte", line, "\xc3", "\\xc3"},
        {"a lone continuation byte", line, "\xa9", "\\xa9"},
        {"a sequence cut by the text's end", line, "\xe2\x82", "\\xe2\\x82"},
        {"an overlong form", line, "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong three-byte form", line, "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", line, "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", line, "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"the largest code point kept", line, "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"2000 bytes whole", line, std::string(2000, 'x'), std::string(2000, 'x')},
        {"2001 bytes cut after 2000", line, std::string(2001, 'x'), std::string(2000, 'x') + "... (2001 bytes)"},
        {"a character that begins before the bound is shown whole", line.upTo(2), "a\xc3\xa9z",
         "a\xc3\xa9... (4 bytes)"},
        {"a bound of 60", line.upTo(60), std::string(61, 'c'), std::string(60, 'c') + "... (61 bytes)"},
    });
}

// The whole path must be looked at before its first character is written, since a control byte at
// the very end puts a quote at the start. Quotes and backslashes are escaped only in the quoted
// form, where they could be taken for the closing quote or the start of an escape.
TEST(MessageText, PathIsQuotedOnlyWhereItHoldsAControlByte)
{
    const TextQuoting path = quoting::kPath;
    // 5 + 5000 + 4 = 5009 bytes, well past the 60 and 2000 at which the other forms cut by
    // default, so either bound applied to a path would fail the last two rows.
    const std::string longPath = "/tmp/" + std::string(5000, 'p') + ".png";
    expectRows({
        {"a plain path as it is", path, "/tmp/out.png", "/tmp/out.png"},
        {"quotes and backslashes alone need no quotes", path, "a \"b\"\\c", "a \"b\"\\c"},
        {"UTF-8 as it is", path, "/tmp/caf\xc3\xa9.png", "/tmp/caf\xc3\xa9.png"},
        {"bytes that are not UTF-8 as they are", path, "/tmp/\xff\xc3.png", "/tmp/\xff\xc3.png"},
        {"a newline: quoted", path, "/tmp/a\nb.png", "\"/tmp/a\\nb.png\""},
        {"DEL: quoted", path, "a\x7f", "\"a\\x7f\""},
        {"once quoted, quotes and backslashes escaped", path, "\"a\\b\x01", "\"\\\"a\\\\b\\x01\""},
        {"NUL in hex", path, bytes("a\0b", 3), "\"a\\x00b\""},
        {"high bytes as they are within quotes", path, "\xff\t", "\"\xff\\t\""},
        {"never cut", path, longPath, longPath},
        {"a control byte far along quotes the whole", path, longPath + "\r", "\"" + longPath + "\\r\""},
    });
}

// Each range of valid UTF-8 at its first and last sequence, and the
// sequences just outside it; the printable bytes at their ends.
TEST(MessageText, Utf8AndPrintableBytesAtTheEndsOfTheirRanges)
{
    const TextQuoting line = quoting::kOneLine;
    const TextQuoting field = quoting::kEscapedField;
    // The lead byte narrows the second byte's range: after 0xe0 it starts at 0xa0, after 0xed it
    // ends at 0x9f, after 0xf0 it starts at 0x90. What lies outside is an overlong form or a
    // surrogate. "\xc2" and "A" are separate literals because a hex escape takes in every hex
    // digit that follows, and A is one.
    expectRows({
        {"0x1f escaped", line, "\x1f", "\\x1f"},
        {"space kept", line, " ", " "},
        {"tilde kept", line, "~", "~"},
        {"an escaped field: 0x1f escaped", field, "\x1f", "\\x1f"},
        {"an escaped field: space and tilde kept", field, " ~", " ~"},
        {"an escaped field: 0x80 escaped", field, "\x80", "\\x80"},
        {"0xc1: an overlong lead", line, "\xc1\xbf", "\\xc1\\xbf"},
        {"U+0080, the first two-byte character", line, "\xc2\x80", "\xc2\x80"},
        {"U+07FF, the last two-byte character", line, "\xdf\xbf", "\xdf\xbf"},
        {"a two-byte lead before a byte below the continuations", line,
         "\xc2"
         "A",
         "\\xc2"
         "A"},
        {"a two-byte lead before a byte above them", line, "\xc2\xc0", "\\xc2\\xc0"},
        {"an overlong three-byte form's last", line, "\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},
        {"U+0800, the first three-byte character", line, "\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"U+D7FF, the last before the surrogates", line, "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"U+DFFF, the last surrogate", line, "\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
        {"U+E000, the first after the surrogates", line, "\xee\x80\x80", "\xee\x80\x80"},
        {"U+FFFF, the last three-byte character", line, "\xef\xbf\xbf", "\xef\xbf\xbf"},
        {"a third byte above the continuations", line, "\xe2\x82\xc0", "\\xe2\\x82\\xc0"},
        {"a third byte below them", line, "\xe2\x82\x7f", "\\xe2\\x82\\x7f"},
        {"an overlong four-byte form's last", line, "\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
        {"U+10000, the first four-byte character", line, "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"a fourth byte above the continuations", line, "\xf0\x90\x80\xc0", "\\xf0\\x90\\x80\\xc0"},
        {"0xf5, a lead past U+10FFFF", line, "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"a four-byte sequence cut by the text's end", line, "\xf0\x90\x80", "\\xf0\\x90\\x80"},
        // The bound counts bytes of the text: a character that begins at the
        // bound is not shown, one that begins a byte before it is, whole.
        {"a character beginning at the bound", line.upTo(1), "a\xe2\x82\xac", "a... (4 bytes)"},
        {"a character beginning a byte before it", line.upTo(2), "a\xe2\x82\xac", "a\xe2\x82\xac"},
        {"a text of exactly the bound", line.upTo(4), "a\xe2\x82\xac", "a\xe2\x82\xac"},
        {"an escaped field at a bound of 1", field.upTo(1), "ab", "a..."},
        {"an escaped field at a bound of 0", field.upTo(0), "a", "..."},
        {"an empty text at a bound of 0", field.upTo(0), "", ""},
    });
}

}  // namespace
