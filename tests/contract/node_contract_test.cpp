// The node's defaults and ranges against the rules written as data beside
// them: a range bound that disagrees with the rules would have kxhost's
// reference hold N or Iterations where the node does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bounding_spheres.h"
#include "node_contract.h"

namespace {

using namespace node_contract;

TEST(NodeContract, IterationRulesReachBothEndsOfTheRange)
{
    int32_t lowest = kHighestIterationLimit, highest = kLowestIterationLimit;
    for (const IterationRule& rule : kIterationRules) {
        EXPECT_GE(rule.limit, kLowestIterationLimit) << rule.value;
        EXPECT_LE(rule.limit, kHighestIterationLimit) << rule.value;
        lowest = std::min(lowest, rule.limit);
        highest = std::max(highest, rule.limit);
        if (rule.value == kInf) {
            EXPECT_EQ(rule.limit, kHighestIterationLimit);
        }
        if (rule.value == -kInf || std::isnan(rule.value)) {
            EXPECT_EQ(rule.limit, kLowestIterationLimit);
        }
    }
    EXPECT_EQ(lowest, kLowestIterationLimit);
    EXPECT_EQ(highest, kHighestIterationLimit);
    EXPECT_GE(kDefaultIterationLimit, kLowestIterationLimit);
    EXPECT_LE(kDefaultIterationLimit, kHighestIterationLimit);
}

TEST(NodeContract, PowerRulesReachBothEndsOfTheRange)
{
    for (const PowerRule& rule : kPowerRules) {
        EXPECT_GE(rule.power, kLowestPower) << rule.value;
        EXPECT_LE(rule.power, kHighestPower) << rule.value;
        if (rule.value == kInf) {
            EXPECT_EQ(rule.power, kHighestPower);
        }
        if (rule.value == -kInf || std::isnan(rule.value)) {
            EXPECT_EQ(rule.power, kLowestPower);
        }
        if (rule.value >= kLowestPower && rule.value <= kHighestPower) {
            EXPECT_EQ(rule.power, rule.value);
        }
    }
    EXPECT_GE(kDefaultPower, kLowestPower);
    EXPECT_LE(kDefaultPower, kHighestPower);
}

// Every power the node can hold falls in a measured range, the ranges in
// rising order up to the highest power.
TEST(NodeContract, MeasuredSpheresCoverThePowersTheNodeHolds)
{
    double previous = kLowestPower;
    for (const bounding_spheres::MeasuredBounds& range : bounding_spheres::kMeasuredBounds) {
        EXPECT_GE(range.upToPower, previous);
        EXPECT_LT(range.bounds.surfaceRadius, range.bounds.emptyBeyond) << range.upToPower;
        previous = range.upToPower;
    }
    EXPECT_EQ(previous, kHighestPower);
}

}  // namespace
