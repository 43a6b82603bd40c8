#include <string>
#include <vector>

#include "node_calls.h"
#include "node_test_fixture.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kCreationCalls = node_contract::creationCalls("node");
const node_contract::PortNames kFixedPorts = {"Position", "N", "Iterations", "Distance"};

TEST_F(NodeTest, CreationRegistersThePortsInOrder)
{
    // 0x77 is no usable address, so creation has to get by without reading through its first
    // argument.
    NodeInstance instance = createMandelbulbNode(reinterpret_cast<void*>(0x77), fixedNodeId());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(standInHost().takeCalls(), kCreationCalls);

    const auto& events = standInHost().inputEventFuncs;
    // One event function for each of the three inputs; the output registers none.
    ASSERT_EQ(events.size(), 3u);
    for (InputEventFunc event : events) {
        EXPECT_EQ(event, &ignoreInputEvent);
    }

    // The handles kept show in the calls of destruction and evaluation
    // (the tests below); the node id is kept though no call shows it.
    EXPECT_EQ(static_cast<const MandelbulbNode*>(instance)->node, fixedNodeId());
    destroyMandelbulbNode(instance);
}

TEST_F(NodeTest, DestructionRemovesThePortsInCreationOrder)
{
    NodeInstance instance = createQuietly();
    destroyMandelbulbNode(instance);
    EXPECT_EQ(standInHost().takeCalls(), node_contract::destructionCalls(kFixedPorts));
}

TEST_F(NodeTest, NullHandlesAreKeptAndHandedBackUnchanged)
{
    struct Case {
        std::vector<std::string> nullFor;
        Calls destruction;
    };
    // A null handle is passed back in its own place in the sequence. It is neither skipped nor
    // taken as a sign that the port does not exist.
    const Case cases[] = {
        {{"Position"},
         {"destroyInput(null)", "destroyInput(N)", "destroyInput(Iterations)", "destroyOutput(Distance)"}},
        {{"N", "Distance"},
         {"destroyInput(Position)", "destroyInput(null)", "destroyInput(Iterations)", "destroyOutput(null)"}},
        {{"Position", "N", "Iterations", "Distance"},
         {"destroyInput(null)", "destroyInput(null)", "destroyInput(null)", "destroyOutput(null)"}},
    };
    for (const Case& c : cases) {
        startRow();
        // Has to precede creation, which is when the host gives out the handles.
        standInHost().nullHandleFor = c.nullFor;
        NodeInstance instance = createMandelbulbNode(nullptr, fixedNodeId());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(standInHost().takeCalls(), kCreationCalls) << "a null handle must not stop creation";
        destroyMandelbulbNode(instance);
        EXPECT_EQ(standInHost().takeCalls(), c.destruction);
    }
}

// Takes the place of the node's allocator and fails for any size.
void* exhaustedHeap(std::size_t)
{
    return nullptr;
}

TEST_F(NodeTest, ExhaustedHeapGivesNullAndNoHostCall)
{
    allocateNodeRecord = exhaustedHeap;
    EXPECT_EQ(createMandelbulbNode(nullptr, fixedNodeId()), nullptr);
    // The allocation comes before the first port is registered, so a failure leaves nothing in the
    // host to undo.
    EXPECT_TRUE(standInHost().takeCalls().empty());
}

int freedRecords = 0;
// Counts the call and still releases the block, so the test can prove the release without leaking
// the record.
void countingFree(void* block)
{
    ++freedRecords;
    std::free(block);
}

// A later activation that failed leaves a table pointer null under existing
// instances; nothing may then call through it.
TEST_F(NodeTest, MissingTableMakesEveryOperationSafe)
{
    // The first pass removes the input table, the second the output table. Either one alone must
    // be enough to stop the calls to both.
    for (int missing = 0; missing < 2; ++missing) {
        startRow();
        freedRecords = 0;
        freeNodeRecord = countingFree;
        // The instance is created while both tables are present, so it holds real handles when one
        // table goes.
        NodeInstance instance = createQuietly();

        if (missing == 0) {
            nodeInputFuncs = nullptr;
        } else {
            nodeOutputFuncs = nullptr;
        }

        EXPECT_EQ(createMandelbulbNode(nullptr, fixedNodeId()), nullptr);
        HostOutputSlot slot;
        evaluateThrough(evaluateMandelbulbNode, instance, sampleAt(0.5, 0.5, 0.5), fixedDistanceOutput(), slot);
        EXPECT_EQ(slot.setCount.load(), 0);
        destroyMandelbulbNode(instance);
        // The record is freed once even though its ports can no longer be removed from the host.
        EXPECT_EQ(freedRecords, 1);
        EXPECT_TRUE(standInHost().takeCalls().empty());
    }
}

TEST_F(NodeTest, TrivialOperationsReadNothingAndCallNothing)
{
    EXPECT_EQ(returnNoError(), nullptr);
    EXPECT_EQ(ignoreInputEvent(), 0);
    EXPECT_TRUE(standInHost().takeCalls().empty());
}

}  // namespace
