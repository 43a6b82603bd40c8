#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "distance_for_host.h"
#include "mandelbulb_distance.h"
#include "node_calls.h"
#include "node_contract.h"
#include "node_test_fixture.h"
#include "significant_digits.h"

namespace {

using Calls = std::vector<std::string>;
using node_contract::kInf;
using node_contract::kNaN;
constexpr double kNonFinite = node_contract::kNonFiniteDistance;

// Gives the distance at (0.5, 0.5, 0.5) as the text expected in the recorded call. Seventeen
// significant digits tell any two different doubles apart, so comparing the texts is as strict as
// comparing the numbers.
std::string setValueOf(double power, int32_t limit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", mandelbulbDistance({0.5, 0.5, 0.5}, power, limit));
    return text;
}

TEST_F(NodeTest, CallSequenceForEveryConnectionState)
{
    // The sample carries N = 2 and Iterations = 1, so the value handed back
    // also shows whether each input was used or its default taken.
    struct Case {
        bool iterationsConnected;
        bool powerConnected;
        std::string value;
    };
    // An unconnected N counts as 8 and an unconnected Iterations as 3, whatever the sample
    // carries. With only Iterations connected, for example, the expected value is that of power 8
    // and limit 1.
    const Case cases[] = {
        {false, false, setValueOf(8.0, 3)},
        {true, false, setValueOf(8.0, 1)},
        {false, true, setValueOf(2.0, 3)},
        {true, true, setValueOf(2.0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Iterations connected " << c.iterationsConnected << ", N connected "
                                        << c.powerConnected);
        startRow();
        standInHost().iterationsConnected = c.iterationsConnected;
        standInHost().powerConnected = c.powerConnected;
        standInHost().positionConnected = false;  // evaluated all the same
        NodeInstance instance = createQuietly();
        // The returned distance is not needed here, because the recorded call list already
        // contains the value.
        distanceFor(instance, sampleAt(0.5, 0.5, 0.5, /*power*/ 2.0, /*iterations*/ 1.0));
        EXPECT_EQ(standInHost().takeCalls(),
                  node_contract::evaluationCalls({"Position", "N", "Iterations", "Distance"}, c.iterationsConnected,
                                                 c.powerConnected, c.value));
        destroyMandelbulbNode(instance);
    }
}

TEST_F(NodeTest, AnotherOutputGetsNoCallAndNoValue)
{
    standInHost().iterationsConnected = true;
    standInHost().powerConnected = true;
    NodeInstance instance = createQuietly();
    // While the Distance handle is not null, a null output is just another output and must be
    // ignored too.
    for (OutputHandle other : {fixedOtherOutput(), static_cast<OutputHandle>(nullptr)}) {
        HostOutputSlot slot;
        evaluateThrough(evaluateMandelbulbNode, instance, sampleAt(0.5, 0.5, 0.5), other, slot);
        EXPECT_EQ(slot.setCount.load(), 0);
        EXPECT_TRUE(standInHost().takeCalls().empty());
    }
    destroyMandelbulbNode(instance);
}

// Outputs are told apart by comparing handles, with no special meaning for null. If the host gave
// null for Distance, a request for the null output is a request for the distance.
TEST_F(NodeTest, NullDistanceHandleIsStillTheDistanceOutput)
{
    // Set before creation, since that is when the node receives and keeps its handles.
    standInHost().nullHandleFor = {"Distance"};
    NodeInstance instance = createQuietly();
    HostOutputSlot slot;
    evaluateThrough(evaluateMandelbulbNode, instance, sampleAt(0.5, 0.5, 0.5), nullptr, slot);
    EXPECT_EQ(slot.setCount.load(), 1);
    destroyMandelbulbNode(instance);
}

TEST_F(NodeTest, DistanceWorkedValues)
{
    for (const auto& w : node_contract::kWorkedDistances) {
        SCOPED_TRACE(testing::Message() << "(" << w.position[0] << ", " << w.position[1] << ", " << w.position[2]
                                        << ") N " << (w.powerConnected ? std::to_string(w.power) : "unconnected")
                                        << ", Iterations "
                                        << (w.iterationsConnected ? std::to_string(w.iterations) : "unconnected"));
        startRow();
        // Only the number matters in this test, so the calls are not recorded.
        standInHost().recording = false;
        standInHost().powerConnected = w.powerConnected;
        standInHost().iterationsConnected = w.iterationsConnected;
        NodeInstance instance = createQuietly();
        const double d =
            distanceFor(instance, sampleAt(w.position[0], w.position[1], w.position[2], w.power, w.iterations));
        // The table holds rounded distances, so the result is rounded in the same way before the
        // comparison.
        EXPECT_EQ(roundedTo(d, 6), w.distance);
        destroyMandelbulbNode(instance);
    }
}

TEST_F(NodeTest, DistanceToTheLastDigitWhereTheSquaredLengthGroupingShows)
{
    NodeInstance instance = createConnectedQuietly();
    for (const auto& w : node_contract::kExactDistances) {
        // Compared without rounding: adding the squares in another order can change the last bit,
        // which the rounded comparison above would hide.
        EXPECT_EQ(distanceFor(instance, sampleAt(w.position[0], w.position[1], w.position[2], w.power, w.iterations)),
                  w.distance)
            << "(" << w.position[0] << ", " << w.position[1] << ", " << w.position[2] << ")";
    }
    destroyMandelbulbNode(instance);
}

TEST_F(NodeTest, NonFiniteEstimatesAreHandedOverAs10000)
{
    NodeInstance instance = createConnectedQuietly();
    // 8.3 adds a power that is not a whole number, and 2 and 64 are the ends of the permitted
    // range.
    for (double power : {2.0, 8.0, 8.3, 64.0}) {
        for (double iterations : {1.0, 3.0, 16.0}) {
            EXPECT_EQ(distanceFor(instance, sampleAt(0, 0, 0, power, iterations)), kNonFinite)
                << "origin, power " << power << ", iterations " << iterations;
        }
    }
    destroyMandelbulbNode(instance);

    startRow();
    standInHost().recording = false;
    instance = createQuietly();
    EXPECT_EQ(distanceFor(instance, sampleAt(0, 0.7, 0)), kNonFinite) << "not a number on the y axis";
    EXPECT_EQ(distanceFor(instance, sampleAt(1000, 0, 0)), kNonFinite) << "positive infinity";
    EXPECT_EQ(distanceFor(instance, sampleAt(kNaN, 0, 0)), kNonFinite) << "not a number in the position";
    destroyMandelbulbNode(instance);
}

// Any finite estimate has to pass through as it is, including negative ones, the smallest
// subnormal and 1e300, which is far larger than the replacement value. A simple upper limit would
// therefore be wrong.
TEST(DistanceForHost, OnlyNonFiniteValuesAreReplaced)
{
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
    const struct {
        double estimate;
        double handedOver;
    } cases[] = {
        {kNaN, kNonFinite}, {kInf, kNonFinite}, {-kInf, kNonFinite},
        {-0.5, -0.5},       {0.0, 0.0},         {smallestSubnormal, smallestSubnormal},
        {1e300, 1e300},     {-1e300, -1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(distanceForHost(c.estimate), c.handedOver) << "estimate " << c.estimate;
    }
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(distanceForHost(-0.0))) << "negative zero passes unchanged";
}

}  // namespace
