/*
 * Collects a stream in kept_ and lets it grow to twice limit_ before cutting it back, so that
 * small appends seldom move bytes. The readers therefore skip whatever kept_ holds beyond its last
 * limit_ bytes.
 */
#include "output_tail.h"

void BoundedTail::append(const char* bytes, std::size_t count)
{
    if (count >= limit_) {
        if (count > limit_) {
            // With limit_ 4 and "ab" kept, appending "cdefgh" sets lastDropped_ to 'd', adds 2 + 2
            // to dropped_ and keeps "efgh".
            lastDropped_ = bytes[count - limit_ - 1];
        } else if (!kept_.empty()) {
            lastDropped_ = kept_.back();
        }
        dropped_ += kept_.size() + (count - limit_);
        kept_.assign(bytes + (count - limit_), limit_);
        return;
    }
    kept_.append(bytes, count);
    if (kept_.size() > 2 * limit_) {
        const std::size_t cut = kept_.size() - limit_;
        dropped_ += cut;
        lastDropped_ = kept_[cut - 1];
        kept_.erase(0, cut);
    }
}

bool BoundedTail::keptStartsALine() const
{
    // The surplus still in kept_ counts as dropped, so its last byte decides, not lastDropped_.
    if (kept_.size() > limit_) return kept_[kept_.size() - limit_ - 1] == '\n';
    return lastDropped_ == '\n';
}

std::string BoundedTail::text() const
{
    return kept_.size() > limit_ ? kept_.substr(kept_.size() - limit_) : kept_;
}

std::string lastLineOf(const std::string& text)
{
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return std::string();
    const std::size_t newline = text.find_last_of('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}
