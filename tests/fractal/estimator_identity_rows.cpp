/*
 * Keeps a text table of the estimator's inputs and result bits in step with three things: the
 * generated inputs, the block hashes and what this build computes. The tests read the table
 * through readRows and take its path, and that of the hashes, from two globals that must be set
 * before the tests run. writeRows produces the same format from the same text helpers, so a
 * freshly written table reads back as the tests expect.
 */
#include "estimator_identity_rows.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "estimator_identity_inputs.h"

namespace estimator_identity {

std::string rowsPath;
std::string hashesPath;

namespace {

struct Row {
    int index = -1;
    std::string input;  // "x y z N limit" as written
    uint64_t bits = 0;
};

// Both the writer and the tests format inputs here, so inputs can be compared as text. Seventeen
// significant digits identify a finite double uniquely, and a negative zero keeps its sign as
// "-0".
std::string inputText(const Input& in)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %d", in.point.x, in.point.y, in.point.z, in.power,
                  static_cast<int>(in.limit));
    return text;
}

// Copies the bit pattern instead of converting the number, so 0x3ff0000000000000 gives 1.0.
double valueOf(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The zero padding matters: readRows accepts a row only with 16 hexadecimal digits after the
// arrow. The decimal value behind them is for people and is not read back.
std::string resultText(uint64_t bits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%016" PRIx64 " %.17g", bits, valueOf(bits));
    return text;
}

// The rows in the file's order; a line that is not a row fails the test
// with its number.
std::vector<Row> readRows(const std::string& path)
{
    std::vector<Row> rows;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << path << ": cannot read";
        return rows;
    }
    std::string line;
    // Comment and empty lines count too, so the reported number is the line's place in the file.
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t arrow = line.find(" -> ");
        const std::size_t space = line.find(' ');
        Row row;
        char* end = nullptr;
        row.index = static_cast<int>(std::strtol(line.c_str(), &end, 10));
        // The index must end exactly at the first space, so "12x 0.5" is refused.
        if (arrow == std::string::npos || space == std::string::npos || end != line.c_str() + space) {
            ADD_FAILURE() << path << ":" << number << ": not a row: " << line;
            // The failure recorded above does not stop the calling test; the empty result does,
            // through its check of the row count.
            return {};
        }
        // For "7 1 2 3 8 4 -> ..." the space is at 1 and the arrow at 11, so the 9 characters "1 2
        // 3 8 4" are kept.
        row.input = line.substr(space + 1, arrow - space - 1);
        row.bits = std::strtoull(line.c_str() + arrow + 4, &end, 16);
        if (end != line.c_str() + arrow + 4 + 16) {
            ADD_FAILURE() << path << ":" << number << ": no 16 hexadecimal digits after ->: " << line;
            return {};
        }
        rows.push_back(row);
    }
    return rows;
}

// Appends the hashes in file order; the block number is parsed but not used, and other lines are
// skipped. False means only that the file did not open.
bool readHashes(const std::string& path, std::vector<uint64_t>& hashes)
{
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
        // This type matches %llx on every platform, which uint64_t need not.
        unsigned long long hash;
        int block;
        if (std::sscanf(line.c_str(), "block %d %llx", &block, &hash) == 2) hashes.push_back(hash);
    }
    return true;
}

// The table holds exactly the generated inputs, in order.
TEST(EstimatorIdentityRows, HoldTheGeneratedInputs)
{
    const std::vector<Input> inputs = identityInputs();
    const std::vector<Row> rows = readRows(rowsPath);
    ASSERT_EQ(rows.size(), inputs.size()) << rowsPath;
    int wrong = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Comparing the index with the position catches a row that is missing, repeated or out of
        // order.
        if (rows[i].index == static_cast<int>(i) && rows[i].input == inputText(inputs[i])) continue;
        if (++wrong <= 5) {
            ADD_FAILURE() << rowsPath << ": row " << i << " is '" << rows[i].index << " " << rows[i].input
                          << "', the inputs are '" << i << " " << inputText(inputs[i]) << "'";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The table and the block hashes say the same: the rows' bits hash to
// the expected file's blocks, so neither can move without the other.
TEST(EstimatorIdentityRows, AgreeWithTheBlockHashes)
{
    const std::vector<Row> rows = readRows(rowsPath);
    std::vector<uint64_t> hashes;
    ASSERT_TRUE(readHashes(hashesPath, hashes)) << hashesPath << ": cannot read";
    ASSERT_EQ(hashes.size(), static_cast<std::size_t>(kBlocks)) << hashesPath;
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kBlocks * kBlockSize)) << rowsPath;
    for (int block = 0; block < kBlocks; ++block) {
        uint64_t bits[kBlockSize];
        // Row 205, for example, is entry 5 of block 2. The estimator is not run here; only the two
        // files are compared.
        for (int k = 0; k < kBlockSize; ++k) bits[k] = rows[static_cast<std::size_t>(block * kBlockSize + k)].bits;
        EXPECT_EQ(hashOfBlock(bits, kBlockSize), hashes[static_cast<std::size_t>(block)])
            << "block " << block << " of " << rowsPath << " does not hash to " << hashesPath << "'s";
    }
}

// Every result has the bits of its row; each one that moved is named.
TEST(EstimatorIdentityRows, EveryResultHasItsRowsBits)
{
    const std::vector<Input> inputs = identityInputs();
    const std::vector<Row> rows = readRows(rowsPath);
    ASSERT_EQ(rows.size(), inputs.size()) << rowsPath;
    int moved = 0;
    std::ostringstream shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Input& in = inputs[i];
        // The input comes from the generator, not from the row's text, so rows are matched by
        // position alone.
        const uint64_t actual = bitsOf(mandelbulbDistance(in.point, in.power, in.limit));
        if (actual == rows[i].bits) continue;
        // Counting goes on past the 40 rows shown, so the total stays right.
        if (++moved <= 40) {
            shown << "  row " << i << ": (x y z N limit) " << inputText(in) << ": expected " << resultText(rows[i].bits)
                  << ", got " << resultText(actual) << "\n";
        }
    }
    EXPECT_EQ(moved, 0) << moved << " of " << rows.size() << " results moved"
                        << (moved > 40 ? " (the first 40 here)" : "") << ":\n"
                        << shown.str();
}

}  // namespace

bool writeRows(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f,
                 "# mandelbulbDistance over the identity test's inputs, one a row: index x y z N limit -> the\n"
                 "# result's 64 bits (every not-a-number as 7ff8000000000000) and its value. Rows 100 k to\n"
                 "# 100 k + 99 make block k of estimator_identity.expected (%d blocks of %d).\n",
                 kBlocks, kBlockSize);
    const std::vector<Input> inputs = identityInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        const uint64_t bits = bitsOf(mandelbulbDistance(in.point, in.power, in.limit));
        std::fprintf(f, "%zu %s -> %s\n", i, inputText(in).c_str(), resultText(bits).c_str());
    }
    // Buffered output may fail only when it is flushed, so the result of closing decides success.
    return std::fclose(f) == 0;
}

}  // namespace estimator_identity
