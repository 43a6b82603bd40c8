// The estimator gives the same bits in every build (not-a-number counted
// as one value, see bitsOf). A fixed set of 12800
// (point, power, limit) inputs from all of its regimes is evaluated and
// hashed in blocks of 100; every build compares against the same expected
// file, so the Linux build and the Windows build under Wine agree bit for
// bit whenever both pass.
//
// estimator_identity_tests [gtest options] EXPECTED_FILE
// estimator_identity_tests --write EXPECTED_FILE     (writes it afresh)
#include <gtest/gtest.h>

#include "file_argument_main.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mandelbulb_distance.h"
#include "seeded_random.h"

namespace {

std::string expectedPath;

struct Input {
    Vector point;
    double power;
    int32_t limit;
};

constexpr int kBlocks = 128;
constexpr int kBlockSize = 100;

// Deterministic inputs: the same on every platform (integer arithmetic
// and exactly representable scalings only).
std::vector<Input> identityInputs()
{
    std::vector<Input> inputs;
    SeededRandom random(kEstimatorIdentitySeed);
    auto next = [&random] { return random.next(); };
    auto unit = [&random] { return random.unit() * 2.0 - 1.0; };
    const double powers[] = {2.0, 3.0, 4.0, 5.5, 7.0, 8.0, 8.3, 9.0, 12.0, 16.0, 23.75, 32.0, 48.0, 64.0};
    for (int i = 0; i < kBlocks * kBlockSize; ++i) {
        Input in;
        switch (i % 8) {
        case 0: case 1: case 2:  // near the surface, where renders spend their time
            in.point = {1.3 * unit(), 1.3 * unit(), 1.3 * unit()};
            break;
        case 3:  // outside, up to well beyond the bailout radius
            in.point = {20.0 * unit(), 20.0 * unit(), 20.0 * unit()};
            break;
        case 4:  // on and near the polar axis
            in.point = {1e-4 * unit() * (i % 3), 1.5 * unit(), 1e-4 * unit() * (i % 5)};
            break;
        case 5:  // near the origin
            in.point = {1e-6 * unit(), 1e-6 * unit(), 1e-6 * unit()};
            break;
        case 6:  // in the coordinate planes
            in.point = {(i % 3 == 0) ? 0.0 : unit(), (i % 3 == 1) ? 0.0 : unit(), (i % 3 == 2) ? 0.0 : unit()};
            break;
        default:  // anywhere in the unit cube
            in.point = {unit(), unit(), unit()};
            break;
        }
        in.power = (i % 5 == 0) ? 2.0 + 62.0 * (0.5 + 0.5 * unit()) : powers[next() % 14];
        in.limit = static_cast<int32_t>(next() % 19) - 1;  // -1 to 17
        inputs.push_back(in);
    }
    return inputs;
}

// The bits of a result, with every not-a-number as one pattern: which NaN
// an operation on two NaNs passes on depends on the order the compiler puts
// the operands in, and no caller can tell them apart (the node hands 10000
// for all of them). Every other value, zeros' signs included, counts to
// the last bit.
uint64_t bitsOf(double value)
{
    if (std::isnan(value)) {
        return 0x7ff8000000000000ull;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<uint64_t> blockHashes(const std::vector<Input>& inputs)
{
    std::vector<uint64_t> hashes;
    for (int block = 0; block < kBlocks; ++block) {
        uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
        for (int k = 0; k < kBlockSize; ++k) {
            const Input& in = inputs[static_cast<std::size_t>(block * kBlockSize + k)];
            const uint64_t bits = bitsOf(mandelbulbDistance(in.point, in.power, in.limit));
            for (int byte = 0; byte < 8; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xff;
                hash *= 0x100000001b3ull;
            }
        }
        hashes.push_back(hash);
    }
    return hashes;
}

bool readExpected(const std::string& path, std::vector<uint64_t>& hashes)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char line[128];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long long hash;
        int block;
        if (std::sscanf(line, "block %d %llx", &block, &hash) == 2) hashes.push_back(hash);
    }
    std::fclose(f);
    return true;
}

TEST(EstimatorIdentity, SameBitsAsTheExpectedFile)
{
    const std::vector<Input> inputs = identityInputs();
    std::vector<uint64_t> expected;
    ASSERT_TRUE(readExpected(expectedPath, expected)) << expectedPath << ": cannot read";
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kBlocks)) << expectedPath;
    const std::vector<uint64_t> actual = blockHashes(inputs);
    int differing = 0;
    for (int block = 0; block < kBlocks; ++block) {
        if (actual[block] == expected[block]) continue;
        if (++differing > 3) continue;
        ADD_FAILURE() << "block " << block << " differs; its inputs and results here:";
        for (int k = 0; k < kBlockSize; ++k) {
            const Input& in = inputs[static_cast<std::size_t>(block * kBlockSize + k)];
            const double d = mandelbulbDistance(in.point, in.power, in.limit);
            std::printf("  (%.17g, %.17g, %.17g) n %.17g limit %d -> %.17g [%016" PRIx64 "]\n", in.point.x,
                        in.point.y, in.point.z, in.power, in.limit, d, bitsOf(d));
        }
    }
    EXPECT_EQ(differing, 0) << differing << " of " << kBlocks << " blocks differ";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        std::FILE* f = std::fopen(argv[2], "w");
        if (f == nullptr) {
            std::fprintf(stderr, "%s: cannot write\n", argv[2]);
            return 2;
        }
        std::fprintf(f, "# FNV-1a hashes of mandelbulbDistance over the fixed inputs, %d per block\n", kBlockSize);
        const std::vector<uint64_t> hashes = blockHashes(identityInputs());
        for (int block = 0; block < kBlocks; ++block) {
            std::fprintf(f, "block %d %016" PRIx64 "\n", block, hashes[static_cast<std::size_t>(block)]);
        }
        std::fclose(f);
        return 0;
    }
    return runTestsOnFile(argc, argv, expectedPath, "EXPECTED_FILE | --write EXPECTED_FILE");
}
