#include <gtest/gtest.h>

#include <string>

#include "progress_line.h"

namespace {

TEST(FormatDuration, MinutesAndSecondsThenHours)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00"},       {0.4, "0:00"},  {0.6, "0:01"},       {59.4, "0:59"},
        {59.6, "1:00"},      {65.0, "1:05"}, {3599.0, "59:59"},   {3600.0, "1:00:00"},
        {3665.0, "1:01:05"}, {-3.0, "0:00"}, {1e300, "99:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(ProgressLine, TimeLeftScalesTheTimeSoFarByTheRowsStillToDo)
{
    // A quarter done in 10 s: 30 s to go.
    EXPECT_EQ(progressLine(25, 100, 10.0), "[##########                              ]  25%  0:10 elapsed, 0:30 left");
    // Four fifths done in 80 s: 20 s to go.
    EXPECT_EQ(progressLine(400, 500, 80.0), "[################################        ]  80%  1:20 elapsed, 0:20 left");
}

TEST(ProgressLine, NothingDoneYetHasNoEstimate)
{
    EXPECT_EQ(progressLine(0, 480, 3.0), "[                                        ]   0%  0:03 elapsed, --:-- left");
}

TEST(ProgressLine, DoneLeavesNothing)
{
    EXPECT_EQ(progressLine(480, 480, 75.0), "[########################################] 100%  1:15 elapsed, 0:00 left");
}

TEST(ProgressLine, CountsOutsideTheRangeAreHeldToIt)
{
    // Unheld, 600 of 480 would ask for 50 cells in a bar of 40.
    EXPECT_EQ(progressLine(600, 480, 75.0), progressLine(480, 480, 75.0));
    EXPECT_EQ(progressLine(-1, 480, 3.0), progressLine(0, 480, 3.0));
    // No rows at all (an empty total) is not a division by zero.
    EXPECT_EQ(progressLine(0, 0, 1.0), "[                                        ]   0%  0:01 elapsed, --:-- left");
}

}  // namespace
