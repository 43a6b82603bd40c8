// Fuzz target: any point, power and limit. The estimator must not crash or
// trip a sanitizer, and must give the same bits for the same input.
//
// Input layout (missing bytes read as zero): x, y, z, power as 8-byte
// little-endian doubles (any bit pattern: NaN, infinities, subnormals),
// then the limit as a 4-byte little-endian signed integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mandelbulb_distance.h"

namespace {

template <typename T>
T take(const uint8_t*& data, std::size_t& size)
{
    unsigned char bytes[sizeof(T)] = {0};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(bytes, data, n);
    data += n;
    size -= n;
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const Vector point{take<double>(data, size), take<double>(data, size), take<double>(data, size)};
    const double power = take<double>(data, size);
    int32_t limit = take<int32_t>(data, size);
    // Beyond the node's 16 steps the cost only grows; keep runs short while
    // still covering zero, negative and large limits.
    if (limit > 64) limit = 64 + limit % 64;

    const double first = mandelbulbDistance(point, power, limit);
    const double second = mandelbulbDistance(point, power, limit);
    if (std::memcmp(&first, &second, sizeof first) != 0) {
        std::abort();  // not a pure function of its arguments
    }
    return 0;
}
