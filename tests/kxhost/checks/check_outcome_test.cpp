// The end of what the module printed, quoted after the reason a check
// ended without a verdict: how much is shown, and when "..." says that
// some came before it.
#include <gtest/gtest.h>

#include <string>

#include "check_outcome.h"

namespace {

// What finishOutcome says after `otherwise` for output of `bytes` kept in
// a tail of `limit` bytes, fed in one piece.
std::string detailFor(const std::string& bytes, std::size_t limit = kOutputTailBytes)
{
    const ResultChannelReader noVerdict("0123456789abcdef", 77);
    BoundedTail output(limit);
    output.append(bytes.data(), bytes.size());
    return finishOutcome(noVerdict, output, "crashed").detail;
}

// `count` bytes that tell the first from the rest: "h" then t's.
std::string headed(std::size_t count)
{
    return "h" + std::string(count - 1, 't');
}

TEST(CheckOutcome, TheLast160BytesOfOutputAreShownAndACutSaysSo)
{
    struct Case {
        const char* what;
        std::string output;
        std::size_t limit;
        std::string detail;
    };
    const Case cases[] = {
        {"no output", "", kOutputTailBytes, "crashed"},
        {"one byte", "x", kOutputTailBytes, "crashed; its last output: \"x\""},
        {"159 bytes", headed(159), kOutputTailBytes, "crashed; its last output: \"" + headed(159) + "\""},
        {"exactly 160 bytes", headed(160), kOutputTailBytes, "crashed; its last output: \"" + headed(160) + "\""},
        {"161 bytes: the last 160", headed(161), kOutputTailBytes,
         "crashed; its last output: ...\"" + std::string(160, 't') + "\""},
        {"the whole tail", headed(kOutputTailBytes), kOutputTailBytes,
         "crashed; its last output: ...\"" + std::string(160, 't') + "\""},
        {"a short tail of a longer output", headed(12), 10, "crashed; its last output: ...\"tttttttttt\""},
        {"a short tail one byte short of the output", headed(11), 10, "crashed; its last output: ...\"tttttttttt\""},
        {"a tail of exactly its size", headed(10), 10, "crashed; its last output: \"" + headed(10) + "\""},
        // The bound counts the output's bytes, not the escapes shown.
        {"160 bytes that are escaped", std::string(160, '\n'), kOutputTailBytes,
         [] {
             std::string shown = "crashed; its last output: \"";
             for (int i = 0; i < 160; ++i) shown += "\\n";
             return shown + "\"";
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(detailFor(c.output, c.limit), c.detail) << c.what;
}

TEST(CheckOutcome, AVerdictIsTheOutcomeWhateverWasPrinted)
{
    ResultChannelReader reader("0123456789abcdef", 77);
    const std::string verdict = std::string(kVerdictMarker) + "0123456789abcdef 77 fail said no\n";
    reader.feed(verdict.data(), verdict.size());
    BoundedTail output(kOutputTailBytes);
    output.append("printed", 7);
    const CheckOutcome outcome = finishOutcome(reader, output, "crashed");
    EXPECT_FALSE(outcome.passed);
    EXPECT_FALSE(outcome.systemFailure);
    EXPECT_EQ(outcome.detail, "said no");
    EXPECT_EQ(outcome.output, "printed");
}

}  // namespace
