// Lines of a byte stream, each with its length: a NUL byte is an ordinary
// byte of its line (for the caller to refuse), never an end of text, and a
// read error is told apart from the end of the input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class LineReader {
public:
    explicit LineReader(std::FILE* in) : in_(in) {}

    // The next line without its "\n" into `line`; false at the end of the
    // input or on a read error (then failed() is true and errorNumber()
    // holds errno).
    bool next(std::string& line);

    bool failed() const { return errorNumber_ != 0; }
    // The line just read had more than kLongestLine bytes: `line` holds
    // its first kLongestLine + 1 and the rest is not read, so that an input
    // without newlines cannot take all memory.
    bool tooLong() const { return tooLong_; }
    static constexpr std::size_t kLongestLine = 1 << 20;
    int errorNumber() const { return errorNumber_; }

private:
    bool refill();

    std::FILE* in_;
    char buffer_[1 << 16];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool tooLong_ = false;
    int errorNumber_ = 0;
};
