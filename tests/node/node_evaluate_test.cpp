#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "distance_for_host.h"
#include "mandelbulb_distance.h"
#include "node_test_fixture.h"
#include "significant_digits.h"

namespace {

using Calls = std::vector<std::string>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string setOutputValueOf(double power, int32_t limit)
{
    char text[64];
    std::snprintf(text, sizeof text, "setOutputValue(%.17g)", mandelbulbDistance({0.5, 0.5, 0.5}, power, limit));
    return text;
}

TEST_F(NodeTest, CallSequenceForEveryConnectionState)
{
    // The sample carries N = 2 and Iterations = 1, so the value handed back
    // also shows whether each input was used or its default taken.
    struct Case {
        bool iterationsConnected;
        bool powerConnected;
        Calls calls;
    };
    const Case cases[] = {
        {false, false,
         {"isInputConnected(Iterations)", "isInputConnected(N)", "evaluateInput(Position)",
          setOutputValueOf(8.0, 3)}},
        {true, false,
         {"isInputConnected(Iterations)", "evaluateInput(Iterations)", "isInputConnected(N)",
          "evaluateInput(Position)", setOutputValueOf(8.0, 1)}},
        {false, true,
         {"isInputConnected(Iterations)", "isInputConnected(N)", "evaluateInput(N)", "evaluateInput(Position)",
          setOutputValueOf(2.0, 3)}},
        {true, true,
         {"isInputConnected(Iterations)", "evaluateInput(Iterations)", "isInputConnected(N)",
          "evaluateInput(N)", "evaluateInput(Position)", setOutputValueOf(2.0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Iterations connected " << c.iterationsConnected
                                        << ", N connected " << c.powerConnected);
        startRow();
        standInHost().iterationsConnected = c.iterationsConnected;
        standInHost().powerConnected = c.powerConnected;
        standInHost().positionConnected = false;  // evaluated all the same
        NodeInstance instance = createQuietly();
        distanceFor(instance, sampleAt(0.5, 0.5, 0.5, /*power*/ 2.0, /*iterations*/ 1.0));
        EXPECT_EQ(standInHost().takeCalls(), c.calls);
        destroyMandelbulbNode(instance);
    }
}

TEST_F(NodeTest, AnotherOutputGetsNoCallAndNoValue)
{
    standInHost().iterationsConnected = true;
    standInHost().powerConnected = true;
    NodeInstance instance = createQuietly();
    for (OutputHandle other : {fixedOtherOutput(), static_cast<OutputHandle>(nullptr)}) {
        HostOutputSlot slot;
        evaluateThrough(evaluateMandelbulbNode, instance, sampleAt(0.5, 0.5, 0.5), other, slot);
        EXPECT_EQ(slot.setCount.load(), 0);
        EXPECT_TRUE(standInHost().takeCalls().empty());
    }
    destroyMandelbulbNode(instance);
}

TEST_F(NodeTest, NullDistanceHandleIsStillTheDistanceOutput)
{
    standInHost().nullHandleFor = {"Distance"};
    NodeInstance instance = createQuietly();
    HostOutputSlot slot;
    evaluateThrough(evaluateMandelbulbNode, instance, sampleAt(0.5, 0.5, 0.5), nullptr, slot);
    EXPECT_EQ(slot.setCount.load(), 1);
    destroyMandelbulbNode(instance);
}

struct WorkedValue {
    Vector position;
    bool powerConnected;
    double power;
    bool iterationsConnected;
    double iterations;
    const char* distance;  // six significant digits
};

// A point whose estimate differs for every limit from 1 to 16, and one whose
// estimate differs for every power bound.
const WorkedValue kWorkedValues[] = {
    {{0.1, 0.8, 0.3}, false, 0, false, 0, "-0.0366855"},
    {{0.1, 0.8, 0.3}, false, 0, true, -1, "-0.0463443"},
    {{0.1, 0.8, 0.3}, false, 0, true, 0.49, "-0.0463443"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1.49, "-0.0463443"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1.5, "-0.0481171"},
    {{0.1, 0.8, 0.3}, false, 0, true, 15.49, "-0.0331243"},
    {{0.1, 0.8, 0.3}, false, 0, true, 15.5, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, 17, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1e6, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, 1e12, "-0.0419036"},
    {{0.1, 0.8, 0.3}, false, 0, true, kInf, "-0.0419036"},
    {{0.5, 0.5, 0.5}, false, 0, false, 0, "0.00332487"},
    {{0.5, 0.5, 0.5}, true, 1.99, false, 0, "0.0332712"},
    {{0.5, 0.5, 0.5}, true, kNaN, false, 0, "0.0332712"},
    {{0.5, 0.5, 0.5}, true, -kInf, false, 0, "0.0332712"},
    {{0.5, 0.5, 0.5}, true, 2.5, false, 0, "0.00207053"},
    {{0.5, 0.5, 0.5}, true, 63.9, false, 0, "-0.0619092"},
    {{0.5, 0.5, 0.5}, true, 64, false, 0, "-0.061914"},
    {{0.5, 0.5, 0.5}, true, 64.0001, false, 0, "-0.061914"},
    {{0.5, 0.5, 0.5}, true, 100, false, 0, "-0.061914"},
    {{0.5, 0.5, 0.5}, true, kInf, false, 0, "-0.061914"},
};

TEST_F(NodeTest, DistanceWorkedValues)
{
    for (const WorkedValue& w : kWorkedValues) {
        SCOPED_TRACE(testing::Message() << "(" << w.position.x << ", " << w.position.y << ", " << w.position.z
                                        << ") N " << (w.powerConnected ? std::to_string(w.power) : "unconnected")
                                        << ", Iterations "
                                        << (w.iterationsConnected ? std::to_string(w.iterations) : "unconnected"));
        startRow();
        standInHost().recording = false;
        standInHost().powerConnected = w.powerConnected;
        standInHost().iterationsConnected = w.iterationsConnected;
        NodeInstance instance = createQuietly();
        const double d = distanceFor(instance, sampleAt(w.position.x, w.position.y, w.position.z, w.power,
                                                        w.iterations));
        EXPECT_EQ(roundedTo(d, 6), w.distance);
        destroyMandelbulbNode(instance);
    }
}

// Every digit: regrouping a squared length as x*x + (y*y + z*z) moves these
// two in the eighth digit (about one input in 80 million does), and no
// six-digit value above notices.
TEST_F(NodeTest, DistanceToTheLastDigitWhereTheSquaredLengthGroupingShows)
{
    const struct {
        Vector position;
        double power;
        double iterations;
        double distance;
    } witnesses[] = {
        {{-0.31366286668651377, 0.55009805022194491, -0.98180736682184955}, 16, 5, 0.0064194434551979995},
        {{-0.85688655998757779, 0.16126124068845921, 0.80388327155909189}, 16, 14, 0.0054090481738730172},
    };
    standInHost().recording = false;
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    NodeInstance instance = createQuietly();
    for (const auto& w : witnesses) {
        EXPECT_EQ(distanceFor(instance, sampleAt(w.position.x, w.position.y, w.position.z, w.power, w.iterations)),
                  w.distance)
            << "(" << w.position.x << ", " << w.position.y << ", " << w.position.z << ")";
    }
    destroyMandelbulbNode(instance);
}

TEST_F(NodeTest, NonFiniteEstimatesAreHandedOverAs10000)
{
    standInHost().recording = false;
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    NodeInstance instance = createQuietly();
    for (double power : {2.0, 8.0, 8.3, 64.0}) {
        for (double iterations : {1.0, 3.0, 16.0}) {
            EXPECT_EQ(distanceFor(instance, sampleAt(0, 0, 0, power, iterations)), 10000.0)
                << "origin, power " << power << ", iterations " << iterations;
        }
    }
    destroyMandelbulbNode(instance);

    startRow();
    standInHost().recording = false;
    instance = createQuietly();
    EXPECT_EQ(distanceFor(instance, sampleAt(0, 0.7, 0)), 10000.0) << "not a number on the y axis";
    EXPECT_EQ(distanceFor(instance, sampleAt(1000, 0, 0)), 10000.0) << "positive infinity";
    EXPECT_EQ(distanceFor(instance, sampleAt(kNaN, 0, 0)), 10000.0) << "not a number in the position";
    destroyMandelbulbNode(instance);
}

TEST(DistanceForHost, OnlyNonFiniteValuesAreReplaced)
{
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
    const struct {
        double estimate;
        double handedOver;
    } cases[] = {
        {kNaN, 10000.0}, {kInf, 10000.0}, {-kInf, 10000.0}, {-0.5, -0.5}, {0.0, 0.0},
        {smallestSubnormal, smallestSubnormal}, {1e300, 1e300}, {-1e300, -1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(distanceForHost(c.estimate), c.handedOver) << "estimate " << c.estimate;
    }
    EXPECT_TRUE(std::signbit(distanceForHost(-0.0))) << "negative zero passes unchanged";
}

} // namespace
