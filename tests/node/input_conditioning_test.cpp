/*
 * Runs each row of the contract's rule tables through the two input conversions and compares the
 * results exactly, naming the input value when a row fails.
 */
#include <gtest/gtest.h>

#include "input_conditioning.h"
#include "node_contract.h"

namespace {

TEST(InputConditioning, IterationLimitRoundsHalvesUpAndHoldsOneToSixteen)
{
    for (const auto& rule : node_contract::kIterationRules) {
        EXPECT_EQ(iterationLimitFromInput(rule.value), rule.limit) << "Iterations " << rule.value;
    }
}

TEST(InputConditioning, PowerHeldTwoToSixtyFourUnrounded)
{
    for (const auto& rule : node_contract::kPowerRules) {
        EXPECT_EQ(powerFromInput(rule.value), rule.power) << "N " << rule.value;
    }
}

}  // namespace
