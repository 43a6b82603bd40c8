/*
 * Cuts a stdio stream into lines through a fixed buffer: next() searches the unread bytes between
 * begin_ and end_ and calls refill() only when none are left, so one line may be gathered from
 * several buffers.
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
        // A last line without a newline still counts: "a\nb" gives "a", then "b", then false. A
        // partial line cut short by a read error gives false.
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
        if (line.size() > kLongestLine) {
            line.resize(kLongestLine + 1);
            tooLong_ = true;
            return true;
        }
    }
}
