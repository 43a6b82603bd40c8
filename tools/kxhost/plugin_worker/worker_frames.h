// The form of what kxhost and a worker say to each other over the worker's
// two pipes: frames of a header and a payload.
//
//   header: token (8 bytes), kind (4 bytes), payload length (4 bytes),
//           little-endian as both builds are; then `length` payload bytes.
//
// The token is fresh for each worker and travels only over the pipe (the
// first frame kxhost sends); every frame the worker sends back carries it.
// A frame with another token, or longer than kLongestFramePayload, means
// that something other than kxhost's worker code wrote into the pipe, and
// the worker is judged as one that broke its channel. (Code of the
// plug-in's, running in the worker, can read the token from its memory:
// this stops blind writes, not deceit; see docs/kxhost.md.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kFrameHeaderBytes = 16;
constexpr std::uint32_t kLongestFramePayload = 1u << 24;

struct Frame {
    std::uint32_t kind = 0;
    std::string payload;
};

// The header and payload as bytes to write.
std::string encodeFrame(std::uint64_t token, std::uint32_t kind, const std::string& payload);

// Splits a byte stream into frames, whatever the pieces it arrives in.
class FrameReader {
public:
    explicit FrameReader(std::uint64_t token) : token_(token) {}
    // The token is learnt from the first frame (the worker's side).
    static constexpr std::uint64_t kAnyToken = 0;
    void feed(const char* bytes, std::size_t count) { pending_.append(bytes, count); }
    // Takes the next whole frame; false when there is none yet or the
    // stream is broken().
    bool next(Frame& frame);
    bool broken() const { return broken_; }
    std::uint64_t token() const { return token_; }
    std::size_t pendingBytes() const { return pending_.size() - start_; }
    // The bytes not yet taken as frames, taken out.
    std::string takePending();

private:
    std::uint64_t token_;
    std::string pending_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

// Little-endian fields of a payload, written and read in order.
class PayloadWriter {
public:
    PayloadWriter& u32(std::uint32_t value);
    PayloadWriter& u64(std::uint64_t value);
    PayloadWriter& f64(double value);
    PayloadWriter& text(const std::string& value);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class PayloadReader {
public:
    explicit PayloadReader(const std::string& bytes) : bytes_(bytes) {}
    std::uint32_t u32();
    std::uint64_t u64();
    double f64();
    std::string text();
    // False once a read ran past the end: every value read is then 0.
    bool ok() const { return ok_; }

private:
    bool take(void* out, std::size_t count);
    const std::string& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A token no blind write can guess: 64 bits from the system's random source.
std::uint64_t freshWorkerToken();
