/*
 * Splits a C stream into lines through a fixed buffer, and turns a line into printable ASCII for
 * messages. next() takes the bytes between begin_ and end_ and calls refill() only when they are
 * used up. Once a read brings nothing, atEnd_ keeps later calls from reading the stream again.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstring>

bool LineReader::refill()
{
    if (atEnd_ || failed()) return false;
    errno = 0;
    end_ = std::fread(buffer_, 1, sizeof buffer_, in_);
    begin_ = 0;
    if (end_ == 0) {
        if (std::ferror(in_)) errorNumber_ = errno != 0 ? errno : EIO;
        atEnd_ = true;
        return false;
    }
    return true;
}

bool LineReader::next(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        // A last line without a newline still counts, unless a read error cut it short: "a\nb"
        // gives a, then b, then false.
        if (begin_ == end_ && !refill()) return any && !failed();
        any = true;
        const char* start = buffer_ + begin_;
        const void* newline = std::memchr(start, '\n', end_ - begin_);
        if (newline != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            line.append(start, length);
            begin_ += length + 1;
            return true;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
    }
}

std::string quotedForMessage(const std::string& line, std::size_t limit)
{
    std::string quoted = "\"";
    std::size_t shown = 0;
    // The limit counts bytes of the line, not characters of the result, where one byte can take
    // four, as \x1b does.
    for (std::size_t i = 0; i < line.size() && shown < limit; ++i, ++shown) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\\') quoted += "\\\\";
        else if (c == '"') quoted += "\\\"";
        else if (c == '\0') quoted += "\\0";
        else if (c == '\t') quoted += "\\t";
        else if (c == '\r') quoted += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            static const char digits[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += digits[c >> 4];
            quoted += digits[c & 15];
        } else quoted += static_cast<char>(c);
    }
    quoted += '"';
    if (shown < line.size()) quoted += "... (" + std::to_string(line.size()) + " bytes)";
    return quoted;
}
