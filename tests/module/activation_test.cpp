#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activate_node_handler.h"
#include "guarded_records.h"
#include "mandelbulb_node.h"
#include "module_contract.h"
#include "node_host_tables.h"
#include "stand_in_host.h"

namespace {

using Calls = std::vector<std::string>;
constexpr int32_t kVersion = module_contract::kActivationVersion;

// Activation may write the four operation slots and nothing else, not even
// beyond the declared ends.
GuardedRecords hostRecords()
{
    // A known pattern goes in before activation, so that a stray write shows as a difference from
    // the copy the test takes.
    GuardedRecords r;
    fillWithPattern(r);
    return r;
}

// What each outcome leaves behind, compared with the records as the host
// filled them.
struct Outcome {
    int32_t result;
    Calls lookups;
    bool recordsFilled;
};

class ActivationTest : public testing::Test {
protected:
    void SetUp() override { startRow(); }
    // Clears the globals once more, so that no pointer to a test's static or to the host double is
    // left for the next test.
    void TearDown() override { forgetActivation(); }

    // Each row of a table of cases starts from a module never activated and
    // a fresh host.
    void startRow()
    {
        forgetActivation();
        // Recording is on because the tests compare the exact list of lookups, or check that there
        // were none.
        resetStandInHost(HandleMode::Fixed, Recording::On);
    }

private:
    static void forgetActivation()
    {
        hostGlobalLookup = nullptr;
        nodeInputFuncs = nullptr;
        nodeOutputFuncs = nullptr;
    }
};

// Builds the expected records from the copy made before the call, replaces the four slots if
// filled is true, and compares the whole. One comparison thus covers both the functions written
// and the bytes that had to stay.
void expectRecords(const GuardedRecords& before, const GuardedRecords& after, bool filled)
{
    GuardedRecords expected = before;
    if (filled) {
        expected.ops.create = createMandelbulbNode;
        expected.ops.destroy = destroyMandelbulbNode;
        expected.ops.thirdOperation = returnNoError;
        expected.handler.evaluate = evaluateMandelbulbNode;
    }
    EXPECT_TRUE(untouched(expected, after))
        << (filled ? "only create, destroy, thirdOperation and evaluate may change" : "records must be untouched");
}

TEST_F(ActivationTest, VersionOtherThanFourIsRefusedWithNothingTouched)
{
    // 3 and 5 lie on either side of the accepted version, -4 catches a check that ignores the
    // sign, and 0x7fffffff is the largest int32_t.
    for (int32_t version : {0, 3, 5, -4, 0x7fffffff}) {
        startRow();
        // The address of an int is just a recognizable non-null value for the old pointers. The
        // test compares it and does not call through it.
        static int oldTable;
        nodeInputFuncs = reinterpret_cast<const NodeInputFuncs*>(&oldTable);
        nodeOutputFuncs = reinterpret_cast<const NodeOutputFuncs*>(&oldTable);
        GuardedRecords records = hostRecords();
        const GuardedRecords before = records;
        EXPECT_EQ(activateNodeHandler(version, standInGlobalLookup, &records.handler, nullptr), 1)
            << "version " << version;
        EXPECT_TRUE(standInHost().takeCalls().empty()) << "no lookup for version " << version;
        // Refusal has to come before the lookup function is stored, not merely before it is
        // called.
        EXPECT_EQ(hostGlobalLookup, nullptr);
        EXPECT_EQ(static_cast<const void*>(nodeInputFuncs), &oldTable);
        EXPECT_EQ(static_cast<const void*>(nodeOutputFuncs), &oldTable);
        expectRecords(before, records, false);
    }
}

TEST_F(ActivationTest, ResultLookupsAndPointersForEachTableState)
{
    const Calls both = module_contract::activationLookups(true);
    // The output table is looked up first, and a failure there ends activation, so this list has
    // no input lookup.
    const Calls outputOnly = module_contract::activationLookups(false);
    const struct Case {
        const char* name;
        bool servesOutput;
        bool servesInput;
        int32_t result;
        Calls lookups;
        bool filled;
    } cases[] = {
        {"output table missing", false, true, 2, outputOnly, false},
        {"both missing", false, false, 2, outputOnly, false},
        {"input table missing", true, false, 2, both, false},
        {"both present", true, true, 0, both, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRow();
        static int oldTable;
        nodeInputFuncs = reinterpret_cast<const NodeInputFuncs*>(&oldTable);
        nodeOutputFuncs = reinterpret_cast<const NodeOutputFuncs*>(&oldTable);
        standInHost().servesOutputTable = c.servesOutput;
        standInHost().servesInputTable = c.servesInput;
        GuardedRecords records = hostRecords();
        const GuardedRecords before = records;

        EXPECT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &records.handler, nullptr), c.result);
        EXPECT_EQ(standInHost().takeCalls(), c.lookups);
        // The lookup function stays stored even when the result is 2, unlike after a refused
        // version.
        EXPECT_EQ(hostGlobalLookup, &standInGlobalLookup);
        // A failed lookup replaces the old pointer with null; the table of an earlier activation
        // does not survive it.
        EXPECT_EQ(nodeOutputFuncs, c.servesOutput ? &standInHost().outputFuncs : nullptr);
        if (!c.servesOutput) {
            EXPECT_EQ(static_cast<const void*>(nodeInputFuncs), &oldTable) << "input table not asked for";
        } else {
            EXPECT_EQ(nodeInputFuncs, c.servesInput ? &standInHost().inputFuncs : nullptr);
        }
        expectRecords(before, records, c.filled);
    }
}

TEST_F(ActivationTest, FourthArgumentDoesNotMatter)
{
    // 0x1 and -1 point to no object, so an activation that read through this argument would
    // probably crash here.
    for (void* serverData : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1), reinterpret_cast<void*>(-1)}) {
        startRow();
        GuardedRecords records = hostRecords();
        EXPECT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &records.handler, serverData), 0);
        EXPECT_EQ(records.handler.evaluate, &evaluateMandelbulbNode);
    }
}

TEST_F(ActivationTest, LatestActivationServesOldAndNewInstances)
{
    GuardedRecords records = hostRecords();
    ASSERT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &records.handler, nullptr), 0);
    NodeInstance instance = records.ops.create(nullptr, fixedNodeId());
    ASSERT_NE(instance, nullptr);

    // A second host double takes over: the old instance now calls into it.
    resetStandInHost(HandleMode::Fixed, Recording::On);
    ASSERT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &records.handler, nullptr), 0);
    // Discards the lookups of the second activation, so that the count below covers the evaluation
    // alone.
    standInHost().takeCalls();
    HostSample sample;
    sample.position[0] = 0.5;
    HostOutputSlot slot;
    evaluateThrough(records.handler.evaluate, instance, sample, fixedDistanceOutput(), slot);
    EXPECT_EQ(slot.setCount.load(), 1);
    EXPECT_EQ(standInHost().takeCalls().size(), 4u);
    records.ops.destroy(instance);
}

TEST_F(ActivationTest, FailedActivationAfterSuccessLeavesInstancesSafe)
{
    GuardedRecords records = hostRecords();
    ASSERT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &records.handler, nullptr), 0);
    NodeInstance instance = records.ops.create(nullptr, fixedNodeId());
    ASSERT_NE(instance, nullptr);

    // The output lookup still succeeds and the input lookup now fails, which leaves nodeInputFuncs
    // null under the living instance.
    standInHost().servesInputTable = false;
    GuardedRecords other = hostRecords();
    EXPECT_EQ(activateNodeHandler(kVersion, standInGlobalLookup, &other.handler, nullptr), 2);
    standInHost().takeCalls();

    // With one table gone, evaluate sets no value, create gives null, and destroy still accepts
    // the old instance. The empty call list at the end shows that none of the three reached the
    // host.
    HostOutputSlot slot;
    evaluateThrough(records.handler.evaluate, instance, HostSample{}, fixedDistanceOutput(), slot);
    EXPECT_EQ(slot.setCount.load(), 0);
    EXPECT_EQ(records.ops.create(nullptr, fixedNodeId()), nullptr);
    records.ops.destroy(instance);
    EXPECT_TRUE(standInHost().takeCalls().empty());
}

}  // namespace
