/*
 * Turns messages into bytes for the pipes and back. A frame is a 16-byte header (token, kind,
 * payload length) followed by the payload, with integers in little-endian order. FrameReader cuts
 * frames out of whatever bytes have arrived, and PayloadReader takes fields out of one payload.
 * Fields carry no names or types, so they must be read in the order in which PayloadWriter wrote
 * them.
 */
#include "worker_frames.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

void putLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t getLittle(const char* in, int bytes)
{
    std::uint64_t value = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where char
    // is signed and would set all the higher bits.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

}  // namespace

std::string encodeFrame(std::uint64_t token, std::uint32_t kind, const std::string& payload)
{
    std::string out;
    out.reserve(kFrameHeaderBytes + payload.size());
    putLittle(out, token, 8);
    putLittle(out, kind, 4);
    putLittle(out, payload.size(), 4);
    out += payload;
    return out;
}

bool FrameReader::next(Frame& frame)
{
    // False means either that more bytes are needed or that the stream is broken; broken_ tells
    // the two apart.
    if (broken_ || pending_.size() - start_ < kFrameHeaderBytes) return false;
    const char* header = pending_.data() + start_;
    const std::uint64_t token = getLittle(header, 8);
    const std::uint32_t kind = static_cast<std::uint32_t>(getLittle(header + 8, 4));
    const std::uint32_t length = static_cast<std::uint32_t>(getLittle(header + 12, 4));
    // A reader made with kAnyToken adopts the token of the first header it sees and holds later
    // frames to it.
    if (token_ == kAnyToken && token != kAnyToken) token_ = token;
    // Checked before the payload is waited for, so a wild length cannot stall the reader. broken_
    // is never reset here, since nothing in the stream marks where the next header would begin.
    if (token != token_ || length > kLongestFramePayload) {
        broken_ = true;
        return false;
    }
    // start_ has not moved, so the next call parses the same header again.
    if (pending_.size() - start_ < kFrameHeaderBytes + length) return false;
    frame.kind = kind;
    frame.payload.assign(header + kFrameHeaderBytes, length);
    start_ += kFrameHeaderBytes + length;
    // Drop what has been taken once it is most of the buffer.
    if (start_ > 4096 && start_ * 2 > pending_.size()) {
        // Erasing invalidates header, so the payload must have been copied by now. Fewer bytes are
        // moved than were taken: with start_ 5000 of 8000, only 3000.
        pending_.erase(0, start_);
        start_ = 0;
    }
    return true;
}

std::string FrameReader::takePending()
{
    std::string rest = pending_.substr(start_);
    pending_.clear();
    start_ = 0;
    return rest;
}

PayloadWriter& PayloadWriter::u32(std::uint32_t value)
{
    putLittle(bytes_, value, 4);
    return *this;
}

PayloadWriter& PayloadWriter::u64(std::uint64_t value)
{
    putLittle(bytes_, value, 8);
    return *this;
}

PayloadWriter& PayloadWriter::f64(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u64(bits);
}

PayloadWriter& PayloadWriter::text(const std::string& value)
{
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
    return *this;
}

bool PayloadReader::take(void* out, std::size_t count)
{
    // Once a read has failed, all later ones fail too, so a caller can read several fields and
    // check once. The subtraction cannot wrap because at_ never passes the end.
    if (!ok_ || bytes_.size() - at_ < count) {
        ok_ = false;
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, bytes_.data() + at_, count);
    at_ += count;
    return true;
}

std::uint32_t PayloadReader::u32()
{
    char raw[4];
    return take(raw, 4) ? static_cast<std::uint32_t>(getLittle(raw, 4)) : 0;
}

std::uint64_t PayloadReader::u64()
{
    char raw[8];
    return take(raw, 8) ? getLittle(raw, 8) : 0;
}

double PayloadReader::f64()
{
    const std::uint64_t bits = u64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string PayloadReader::text()
{
    const std::uint32_t length = u32();
    // A failed u32() gives length 0, which would pass the size test alone; hence the test of ok_.
    if (!ok_ || bytes_.size() - at_ < length) {
        ok_ = false;
        return std::string();
    }
    std::string value = bytes_.substr(at_, length);
    at_ += length;
    return value;
}

std::uint64_t freshWorkerToken()
{
    std::uint64_t value = 0;
    try {
        std::random_device device;
        value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No random source: the clock below still differs from run to run.
    }
    // The multiplier is odd, so different clock values stay different modulo 2^64.
    value ^=
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull;
    // kAnyToken as a real token would make a reader adopt whatever token came first.
    return value == FrameReader::kAnyToken ? 1 : value;
}
