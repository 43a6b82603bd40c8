// The host double's own promises, which the node, module and kxhost tests
// build on: how each mode names handles and reads connections, that
// recording is on only when asked for, and what the global lookup serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stand_in_host.h"

namespace {

using Calls = std::vector<std::string>;

// Goes through the host's function table, with node 1 and the scalar type whatever the name. The
// name alone therefore decides which kind of input the host takes it for, even for Position, which
// evaluates to three numbers.
InputHandle createInput(const char* name)
{
    return standInHost().inputFuncs.createInput(standInNodeId(1), kConnectionScalar, name, nullptr);
}

bool connected(InputHandle input)
{
    return standInHost().inputFuncs.isInputConnected(input) != 0;
}

// The host is shared state that outlives a test. The reset after each test keeps a changed mode or
// flag from reaching the next one; tests that loop over modes also reset at the start of each
// pass.
class StandInHostTest : public testing::Test {
protected:
    void TearDown() override { resetStandInHost(); }
};

TEST_F(StandInHostTest, EachModeNamesHandlesItsOwnWay)
{
    // The expected calls are prefixes. With fixed handles, the node from standInNodeId(1) is
    // written as an address that can differ between runs, so the text stops after 0x. In ports
    // mode inputs and outputs share one running number, hence N#1 and then Distance#2.
    struct Case {
        HandleMode mode;
        Calls calls;
    } cases[] = {
        {HandleMode::Ports,
         {"createInput(node#1, 2, \"N\", null)", "createOutput(node#1, 2, \"Distance\")", "destroyInput(N#1)",
          "destroyOutput(Distance#2)"}},
        {HandleMode::Fixed, {"createInput(0x", "createOutput(0x", "destroyInput(N)", "destroyOutput(Distance)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == HandleMode::Ports ? "ports" : "fixed handles");
        resetStandInHost(c.mode, Recording::On);
        const InputHandle power = createInput("N");
        const OutputHandle distance =
            standInHost().outputFuncs.createOutput(standInNodeId(1), kConnectionScalar, "Distance");
        standInHost().inputFuncs.destroyInput(power);
        standInHost().outputFuncs.destroyOutput(distance);
        const Calls calls = standInHost().takeCalls();
        // ASSERT ends the test on a count mismatch, so the loop below cannot index past the
        // shorter list.
        ASSERT_EQ(calls.size(), c.calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].compare(0, c.calls[i].size(), c.calls[i]), 0) << calls[i] << " vs " << c.calls[i];
        }
    }
    resetStandInHost(HandleMode::Fixed);
    EXPECT_EQ(describeHostHandle(fixedNodeId()), "node");
    EXPECT_EQ(describeHostHandle(fixedPositionInput()), "Position");
    EXPECT_EQ(describeHostHandle(nullptr), "null");
}

TEST_F(StandInHostTest, NodeIdsAreDistinctAndNamedInPortsMode)
{
    resetStandInHost();
    EXPECT_NE(standInNodeId(1), standInNodeId(2));
    EXPECT_EQ(describeHostHandle(standInNodeId(1)), "node#1");
    // Ids count from 1 and the last one is kStandInNodeCount itself; checking that end catches a
    // range that is one short.
    EXPECT_EQ(describeHostHandle(standInNodeId(kStandInNodeCount)), "node#" + std::to_string(kStandInNodeCount));
}

// Ports keep the state they were created with, so that kxhost can create
// nodes in different states; fixed handles read the host's flag when asked,
// so that a test can change it between evaluations.
TEST_F(StandInHostTest, ConnectionsAreReadAsEachModeSays)
{
    for (HandleMode mode : {HandleMode::Ports, HandleMode::Fixed}) {
        const bool ports = mode == HandleMode::Ports;
        SCOPED_TRACE(ports ? "ports" : "fixed handles");
        resetStandInHost(mode);
        const InputHandle position = createInput("Position");
        const InputHandle power = createInput("N");
        const InputHandle iterations = createInput("Iterations");
        const InputHandle other = createInput("Other");
        EXPECT_TRUE(connected(position));
        EXPECT_FALSE(connected(power));
        EXPECT_FALSE(connected(iterations));

        // Only N changes to connected, so that a flag read for the wrong
        // kind shows too.
        standInHost().positionConnected = false;
        standInHost().powerConnected = true;
        // Position and N now give opposite answers in the two modes: a port still reports its
        // state from creation, Position connected and N not, while a fixed handle reports the
        // flags as they are now.
        EXPECT_EQ(connected(position), ports);
        EXPECT_EQ(connected(power), !ports);
        EXPECT_FALSE(connected(iterations));
        EXPECT_FALSE(connected(other));

        // Inputs created after the change agree in both modes, since a new port takes the current
        // flags.
        EXPECT_TRUE(connected(createInput("N")));
        EXPECT_FALSE(connected(createInput("Iterations")));
        EXPECT_FALSE(connected(createInput("Position")));
    }
}

TEST_F(StandInHostTest, EvaluationReadsTheSampleForEachKind)
{
    for (HandleMode mode : {HandleMode::Ports, HandleMode::Fixed}) {
        SCOPED_TRACE(mode == HandleMode::Ports ? "ports" : "fixed handles");
        resetStandInHost(mode);
        // Five different values, all exact in binary, so a mixed-up field shows and plain equality
        // is enough.
        const HostSample sample = sampleAt(1.5, -2.5, 3.5, 8.25, 4.75);
        double position[3] = {0, 0, 0};
        // other starts at -1 so that the 0.0 expected below can only come from a write by the
        // host.
        double power = 0, iterations = 0, other = -1;
        standInHost().inputFuncs.evaluateInput(createInput("Position"), accessOf(sample), position);
        standInHost().inputFuncs.evaluateInput(createInput("N"), accessOf(sample), &power);
        standInHost().inputFuncs.evaluateInput(createInput("Iterations"), accessOf(sample), &iterations);
        standInHost().inputFuncs.evaluateInput(createInput("Other"), accessOf(sample), &other);
        EXPECT_EQ(position[0], 1.5);
        EXPECT_EQ(position[1], -2.5);
        EXPECT_EQ(position[2], 3.5);
        EXPECT_EQ(power, 8.25);
        EXPECT_EQ(iterations, 4.75);
        EXPECT_EQ(other, 0.0);
    }
}

TEST_F(StandInHostTest, RecordsOnlyWhenAskedTo)
{
    for (HandleMode mode : {HandleMode::Ports, HandleMode::Fixed}) {
        for (Recording recording : {Recording::Off, Recording::On}) {
            resetStandInHost(mode, recording);
            createInput("N");
            EXPECT_EQ(standInHost().takeCalls().size(), recording == Recording::On ? 1u : 0u)
                << (mode == HandleMode::Ports ? "ports" : "fixed handles");
        }
    }
}

TEST_F(StandInHostTest, NamedPortsGetNullHandles)
{
    for (HandleMode mode : {HandleMode::Ports, HandleMode::Fixed}) {
        resetStandInHost(mode);
        // Has to be set before the creation it affects, and matches by name: Iterations still gets
        // a handle.
        standInHost().nullHandleFor = {"N"};
        EXPECT_EQ(createInput("N"), nullptr);
        EXPECT_NE(createInput("Iterations"), nullptr);
    }
}

TEST_F(StandInHostTest, GlobalLookupServesTheTablesItIsToldTo)
{
    const struct {
        bool servesOutput, servesInput;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        resetStandInHost(HandleMode::Fixed, Recording::On);
        standInHost().servesOutputTable = c.servesOutput;
        standInHost().servesInputTable = c.servesInput;
        // The lookup hands out the address of the host's own table, not a copy, and each flag
        // withholds just its own table.
        EXPECT_EQ(standInGlobalLookup(kNodeOutputFuncsName, 0), c.servesOutput ? &standInHost().outputFuncs : nullptr);
        EXPECT_EQ(standInGlobalLookup(kNodeInputFuncsName, 0), c.servesInput ? &standInHost().inputFuncs : nullptr);
        EXPECT_EQ(standInGlobalLookup("NodeInputFuncs 4", 0), nullptr);
        EXPECT_EQ(standInGlobalLookup(nullptr, 0), nullptr);
        // All four lookups are recorded, including those that returned null.
        EXPECT_EQ(standInHost().takeCalls().size(), 4u);
    }
}

}  // namespace
