// The instance's life: the host tables it binds, creation, destruction and
// the two operations that do nothing.
#include <cstdlib>

#include "mandelbulb_node.h"
#include "node_allocation.h"
#include "node_host_tables.h"

const NodeInputFuncs* nodeInputFuncs = nullptr;
const NodeOutputFuncs* nodeOutputFuncs = nullptr;

NodeAllocateFunc allocateNodeRecord = std::malloc;
NodeFreeFunc freeNodeRecord = std::free;

NodeInstance createMandelbulbNode(void* /*hostValue*/, NodeId node)
{
    const NodeInputFuncs* inputs = nodeInputFuncs;
    const NodeOutputFuncs* outputs = nodeOutputFuncs;
    // The host only creates nodes after an activation that found both
    // tables; should a later activation have failed and left one null, an
    // instance without ports is refused the same way as an exhausted heap.
    if (inputs == nullptr || outputs == nullptr) {
        return nullptr;
    }

    MandelbulbNode* record = static_cast<MandelbulbNode*>(allocateNodeRecord(sizeof(MandelbulbNode)));
    if (record == nullptr) {
        return nullptr;
    }

    // Handles are kept as returned: a null one is the host's to judge, and
    // it gets it back unchanged at destruction.
    record->node = node;
    record->positionInput = inputs->createInput(node, kConnectionVector, kPositionPort, ignoreInputEvent);
    record->powerInput = inputs->createInput(node, kConnectionScalar, kPowerPort, ignoreInputEvent);
    record->iterationsInput = inputs->createInput(node, kConnectionScalar, kIterationsPort, ignoreInputEvent);
    record->distanceOutput = outputs->createOutput(node, kConnectionScalar, kDistancePort);
    return record;
}

void destroyMandelbulbNode(NodeInstance instance)
{
    MandelbulbNode* record = static_cast<MandelbulbNode*>(instance);
    const NodeInputFuncs* inputs = nodeInputFuncs;
    const NodeOutputFuncs* outputs = nodeOutputFuncs;
    // With a table gone (a later activation failed) the ports cannot be
    // removed through it; the record is still ours to free.
    if (inputs != nullptr && outputs != nullptr) {
        inputs->destroyInput(record->positionInput);
        inputs->destroyInput(record->powerInput);
        inputs->destroyInput(record->iterationsInput);
        outputs->destroyOutput(record->distanceOutput);
    }
    freeNodeRecord(record);
}

const char* returnNoError(void)
{
    return nullptr;
}

int32_t ignoreInputEvent(void)
{
    return 0;
}
