// The end of what a child process prints, kept in bounded memory whatever
// it sends: the worker's standard output and error, a check's trace.
#pragma once

#include <cstddef>
#include <string>

// The last `limit` bytes of a stream, in at most twice that much memory.
class BoundedTail {
public:
    explicit BoundedTail(std::size_t limit) : limit_(limit) {}
    void append(const char* bytes, std::size_t count);
    std::string text() const;  // the kept bytes
    // The bytes appended that text() no longer holds.
    unsigned long long dropped() const { return dropped_ + (kept_.size() > limit_ ? kept_.size() - limit_ : 0); }
    // Whether text() begins a line: nothing was dropped, or what was ended
    // with a line end.
    bool keptStartsALine() const;

private:
    std::size_t limit_;
    std::string kept_;
    unsigned long long dropped_ = 0;
    char lastDropped_ = '\n';  // the last byte erased from kept_ or never kept
};

// The last line of `text` that is not empty, without its line end.
std::string lastLineOf(const std::string& text);
