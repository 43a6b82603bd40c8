// The estimator gives the same bits in every build (not-a-number counted
// as one value, see bitsOf). A fixed set of 12800
// (point, power, limit) inputs from all of its regimes is evaluated and
// hashed in blocks of 100; every build compares against the same expected
// file, so the Linux build and the Windows build under Wine agree bit for
// bit whenever both pass.
//
// The same results are kept as rows with their inputs
// (estimator_identity_rows.txt), which name every result that moves.
//
// estimator_identity_tests [gtest options] EXPECTED_FILE ROWS_FILE
// estimator_identity_tests --write EXPECTED_FILE ROWS_FILE   (writes both afresh)
//
// Only a change that moves the estimator's bits on purpose writes them
// afresh, in a commit of its own, from the native build:
//   build/native/tests/fractal/estimator_identity_tests --write
//       tests/fractal/estimator_identity.expected tests/fractal/estimator_identity_rows.txt
// (one command line)
// then the Windows build must pass against them unchanged.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "estimator_identity_inputs.h"
#include "estimator_identity_rows.h"
#include "mandelbulb_distance.h"

namespace {

using namespace estimator_identity;

std::vector<uint64_t> blockHashes(const std::vector<Input>& inputs)
{
    std::vector<uint64_t> hashes;
    for (int block = 0; block < kBlocks; ++block) {
        uint64_t bits[kBlockSize];
        for (int k = 0; k < kBlockSize; ++k) {
            const Input& in = inputs[static_cast<std::size_t>(block * kBlockSize + k)];
            bits[k] = bitsOf(mandelbulbDistance(in.point, in.power, in.limit));
        }
        hashes.push_back(hashOfBlock(bits, kBlockSize));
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
    ASSERT_TRUE(readExpected(hashesPath, expected)) << hashesPath << ": cannot read";
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kBlocks)) << hashesPath;
    const std::vector<uint64_t> actual = blockHashes(inputs);
    int differing = 0;
    for (int block = 0; block < kBlocks; ++block) {
        if (actual[block] == expected[block]) continue;
        if (++differing > 3) continue;
        ADD_FAILURE() << "block " << block << " differs; its inputs and results here:";
        for (int k = 0; k < kBlockSize; ++k) {
            const Input& in = inputs[static_cast<std::size_t>(block * kBlockSize + k)];
            const double d = mandelbulbDistance(in.point, in.power, in.limit);
            std::printf("  (%.17g, %.17g, %.17g) n %.17g limit %d -> %.17g [%016" PRIx64 "]\n", in.point.x, in.point.y,
                        in.point.z, in.power, in.limit, d, bitsOf(d));
        }
    }
    EXPECT_EQ(differing, 0) << differing << " of " << kBlocks << " blocks differ";
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace estimator_identity;
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        std::FILE* f = std::fopen(argv[2], "w");
        if (f == nullptr) {
            std::fprintf(stderr, "%s: cannot write\n", argv[2]);
            return 2;
        }
        std::fprintf(f, "# FNV-1a hashes of mandelbulbDistance over the fixed inputs, %d per block\n",
                     estimator_identity::kBlockSize);
        const std::vector<uint64_t> hashes = blockHashes(estimator_identity::identityInputs());
        for (int block = 0; block < kBlocks; ++block) {
            std::fprintf(f, "block %d %016" PRIx64 "\n", block, hashes[static_cast<std::size_t>(block)]);
        }
        if (std::fclose(f) != 0 || !estimator_identity::writeRows(argv[3])) {
            std::fprintf(stderr, "%s or %s: cannot write\n", argv[2], argv[3]);
            return 2;
        }
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [gtest options] EXPECTED_FILE ROWS_FILE | --write EXPECTED_FILE ROWS_FILE\n",
                     argv[0]);
        return 2;
    }
    estimator_identity::hashesPath = argv[1];
    estimator_identity::rowsPath = argv[2];
    return RUN_ALL_TESTS();
}
