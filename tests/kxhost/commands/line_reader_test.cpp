// The line reader on streams that end, or fail, part way through a line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"
#include "message_text.h"

namespace {

// A stream that gives `text` and then fails with EIO, or ends.
struct ScriptedInput {
    std::string text;
    bool failsAfter;
    // Offset of the next byte to hand out; it never passes text.size().
    std::size_t at = 0;
};

// The read callback for fopencookie: a positive result is a byte count, 0 the end of the stream
// and -1 an error with its cause in errno.
ssize_t readScripted(void* cookie, char* buffer, std::size_t size)
{
    ScriptedInput& input = *static_cast<ScriptedInput*>(cookie);
    // The end or the failure comes only after all the text was delivered, so a partial line has
    // already reached the reader by then.
    if (input.at == input.text.size()) {
        if (!input.failsAfter) return 0;
        errno = EIO;
        return -1;
    }
    const std::size_t count = std::min(size, input.text.size() - input.at);
    std::memcpy(buffer, input.text.data() + input.at, count);
    input.at += count;
    return static_cast<ssize_t>(count);
}

struct Read {
    std::vector<std::string> lines;
    int errorNumber;
};

Read readAll(const std::string& text, bool failsAfter)
{
    ScriptedInput input{text, failsAfter};
    // The write, seek and close callbacks stay null, so fclose does nothing to the cookie, which
    // is a local variable here.
    cookie_io_functions_t functions{};
    functions.read = readScripted;
    std::FILE* stream = fopencookie(&input, "r", functions);
    Read read{{}, 0};
    LineReader reader(stream);
    std::string line;
    while (reader.next(line)) read.lines.push_back(line);
    // Asked for only after next has returned false, when the reader has met either the end or the
    // error.
    read.errorNumber = reader.errorNumber();
    std::fclose(stream);
    return read;
}

TEST(LineReader, LinesOfStreamsThatEndOrFail)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* rule;
        // A std::string because one case holds a NUL: its length of 7 is given explicitly, as a
        // plain literal would stop after "1 2". The line read back has 6 bytes, without the
        // newline.
        std::string text;
        bool failsAfter;
        Lines lines;
        int errorNumber;
    } cases[] = {
        {"a last line without its newline is a line", "1 2 3\n4 5 6", false, {"1 2 3", "4 5 6"}, 0},
        {"a partial line before a read error is no line", "1 2 3\n4 5", true, {"1 2 3"}, EIO},
        {"a read error after whole lines is told apart from the end", "1 2 3\n", true, {"1 2 3"}, EIO},
        {"a NUL is a byte of its line", std::string("1 2\0 3\n", 7), false, {std::string("1 2\0 3", 6)}, 0},
        {"an empty line is a line", "\n\n", false, {"", ""}, 0},
    };
    for (const auto& c : cases) {
        const Read read = readAll(c.text, c.failsAfter);
        EXPECT_EQ(read.lines, c.lines) << c.rule;
        EXPECT_EQ(read.errorNumber, c.errorNumber) << c.rule;
    }
}

TEST(LineReader, QuotesDelAndOtherControlBytes)
{
    EXPECT_EQ(messageText("1 2 \x7f", quoting::kQuotedField), "\"1 2 \\x7f\"");
    EXPECT_EQ(messageText("a\tb\rc", quoting::kQuotedField), "\"a\\tb\\rc\"");
    EXPECT_EQ(messageText("\"\\", quoting::kQuotedField), "\"\\\"\\\\\"");
}

}  // namespace
