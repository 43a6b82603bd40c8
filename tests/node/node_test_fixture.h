// A fresh stand-in host (fixed handles, recording) wired straight into the
// node's table pointers, as a successful activation would leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "mandelbulb_node.h"
#include "node_allocation.h"
#include "node_host_tables.h"
#include "stand_in_host.h"

// The state a node test starts from, undone when it goes: a fresh
// stand-in host in the node's table pointers, the heap as allocator.
class NodeHarness {
public:
    NodeHarness()
    {
        resetStandInHost(HandleMode::Fixed, Recording::On);
        nodeInputFuncs = &standInHost().inputFuncs;
        nodeOutputFuncs = &standInHost().outputFuncs;
    }
    ~NodeHarness()
    {
        allocateNodeRecord = std::malloc;
        freeNodeRecord = std::free;
        nodeInputFuncs = nullptr;
        nodeOutputFuncs = nullptr;
    }
    NodeHarness(const NodeHarness&) = delete;
    NodeHarness& operator=(const NodeHarness&) = delete;
};

class NodeTest : public testing::Test {
protected:
    void SetUp() override { harness_.emplace(); }
    void TearDown() override { harness_.reset(); }

    // Each row of a table of cases starts afresh: what the previous row
    // changed (allocator hooks, table pointers, host settings) is undone.
    void startRow()
    {
        harness_.reset();
        harness_.emplace();
    }

    // Creates an instance and forgets the creation calls.
    NodeInstance createQuietly()
    {
        NodeInstance instance = createMandelbulbNode(nullptr, fixedNodeId());
        standInHost().takeCalls();
        return instance;
    }

    // An instance with N and Iterations connected and recording off: for
    // tests of the values handed back rather than of the calls.
    NodeInstance createConnectedQuietly()
    {
        standInHost().recording = false;
        standInHost().powerConnected = true;
        standInHost().iterationsConnected = true;
        return createQuietly();
    }

    // Evaluates "Distance" for one sample; fails the test unless exactly one
    // value was handed back.
    double distanceFor(NodeInstance instance, const HostSample& sample)
    {
        HostOutputSlot slot;
        evaluateThrough(evaluateMandelbulbNode, instance, sample, fixedDistanceOutput(), slot);
        EXPECT_EQ(slot.setCount.load(), 1);
        return slot.value;
    }

private:
    std::optional<NodeHarness> harness_;
};
