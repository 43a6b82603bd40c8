// A fresh recording host wired straight into the node's table pointers, as a
// successful activation would leave them.
#pragma once

#include <gtest/gtest.h>

#include "mandelbulb_node.h"
#include "node_allocation.h"
#include "node_host_tables.h"
#include "recording_host.h"

class NodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetRecordingHost();
        nodeInputFuncs = &recordingHost().inputFuncs;
        nodeOutputFuncs = &recordingHost().outputFuncs;
    }

    void TearDown() override
    {
        allocateNodeRecord = std::malloc;
        freeNodeRecord = std::free;
        nodeInputFuncs = nullptr;
        nodeOutputFuncs = nullptr;
    }

    // Creates an instance and forgets the creation calls.
    NodeInstance createQuietly()
    {
        NodeInstance instance = createMandelbulbNode(nullptr, fakeNodeId());
        recordingHost().takeCalls();
        return instance;
    }

    // Evaluates "Distance" for one sample; fails the test unless exactly one
    // value was handed back.
    double distanceFor(NodeInstance instance, const HostSample& sample)
    {
        HostOutputSlot slot;
        evaluateThrough(evaluateMandelbulbNode, instance, sample, fakeDistanceOutput(), slot);
        EXPECT_EQ(slot.setCount.load(), 1);
        return slot.value;
    }
};

inline HostSample sampleAt(double x, double y, double z, double power = 0.0, double iterations = 0.0)
{
    HostSample sample;
    sample.position[0] = x;
    sample.position[1] = y;
    sample.position[2] = z;
    sample.power = power;
    sample.iterations = iterations;
    return sample;
}
