#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "seeded_random.h"
#include "shape_toolkit.h"

namespace {

// FNV-1a over the bits of every result.
struct BitHash {
    uint64_t value = 14695981039346656037ull;

    void add(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            value ^= (bits >> (8 * i)) & 0xff;
            value *= 1099511628211ull;
        }
    }
    void add(const Vector& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
};

// The toolkit's functions give the same bits in the Linux and the Windows
// build: the rotations' sines and cosines and the fixed-power logarithm
// come from the portable math library, the rest is plain arithmetic and
// square roots. Both builds run this against the same hash.
TEST(ToolkitIdentity, SameBitsInEveryBuild)
{
    SeededRandom random(20261218);
    BitHash hash;
    for (int i = 0; i < 4000; ++i) {
        const Vector p{random.uniform(-1.5, 1.5), random.uniform(-1.5, 1.5), random.uniform(-1.5, 1.5)};
        const double angle = random.uniform(-20, 20);
        hash.add(rotateAboutX(p, angle));
        hash.add(rotateAboutY(p, angle));
        hash.add(rotateAboutZ(p, angle));
        hash.add(normalizeVector(p));
        hash.add(coneDistance(p, 1.2, 1.7));
        hash.add(torusDistance(p, 0.9, 0.3));
        hash.add(roundedBoxDistance(p, {0.8, 0.6, 1.1}, 0.2));
        hash.add(cylinderDistance(p, 0.7, 0.9));
        for (int32_t limit : {1, 3, 16}) {
            hash.add(fixedPowerMandelbulbDistance<8>(p, limit));
            hash.add(fixedPowerMandelbulbDistance<3>(p, limit));
        }
    }
    EXPECT_EQ(0xdca7cbb40cf49d23ull, hash.value) << std::hex << "hash 0x" << hash.value;
}

}  // namespace
