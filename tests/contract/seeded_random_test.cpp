// The seeded generator is part of the contract: the identity test's
// expected hashes, kxhost's sweep and every random test's failing case
// follow from its sequence, so the sequence itself is pinned here, in every
// build (the Windows one under Wine), rather than only through the hashes.
#include <gtest/gtest.h>

#include <cstdint>

#include "seeded_random.h"

namespace {

TEST(SeededRandom, SequenceIsXorshift64WithShifts13_7_17)
{
    SeededRandom random(1);
    EXPECT_EQ(random.next(), 0x40822041ull);
    EXPECT_EQ(random.next(), 0x100041060c011441ull);
    EXPECT_EQ(random.next(), 0x9b1e842f6e862629ull);
}

TEST(SeededRandom, UnitTakesTheTop53Bits)
{
    SeededRandom random(kBenchPointsSeed);
    EXPECT_EQ(random.unit(), 0.8597941207808165);  // 0xdc1b77ae0bf34dad >> 11, over 2^53
    for (int i = 0; i < 100000; ++i) {
        const double u = random.unit();
        ASSERT_TRUE(u >= 0.0 && u < 1.0) << u << " at draw " << i;
    }
}

TEST(SeededRandom, SeedsAreDistinct)
{
    const uint64_t seeds[] = {kPortableMathSeed, kPairedMathSeed, kEstimatorIdentitySeed, kBenchPointsSeed,
                              kRandomSweepSeed};
    for (uint64_t a : seeds) {
        EXPECT_NE(a, 0u) << "xorshift never leaves zero";
        int same = 0;
        for (uint64_t b : seeds) same += a == b ? 1 : 0;
        EXPECT_EQ(same, 1) << std::hex << a;
    }
}

}  // namespace
