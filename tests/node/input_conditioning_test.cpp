#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "input_conditioning.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(InputConditioning, IterationLimitRoundsHalvesUpAndHoldsOneToSixteen)
{
    const struct {
        double value;
        int32_t limit;
    } cases[] = {
        {-1, 1}, {-kInf, 1}, {kNaN, 1}, {-0.0, 1}, {0, 1}, {0.49, 1}, {0.5, 1}, {1.49, 1},
        {1.5, 2}, {2.5, 3}, {15.4, 15}, {15.49, 15}, {15.5, 16}, {16.4, 16}, {16.5, 16},
        {17, 16}, {1e6, 16}, {1e12, 16}, {DBL_MAX, 16}, {kInf, 16}, {-1e12, 1}, {-DBL_MAX, 1},
        {0.49999999999999994, 1}, {std::numeric_limits<double>::denorm_min(), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iterationLimitFromInput(c.value), c.limit) << "Iterations " << c.value;
    }
}

TEST(InputConditioning, PowerHeldTwoToSixtyFourUnrounded)
{
    const struct {
        double value;
        double power;
    } cases[] = {
        {1.99, 2.0}, {0, 2.0}, {-0.0, 2.0}, {-3, 2.0}, {-kInf, 2.0}, {kNaN, 2.0}, {2.0, 2.0},
        {2.5, 2.5}, {8.3, 8.3}, {64.0, 64.0}, {64.0001, 64.0}, {100, 64.0}, {kInf, 64.0},
        {DBL_MAX, 64.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(powerFromInput(c.value), c.power) << "N " << c.value;
    }
}

} // namespace
