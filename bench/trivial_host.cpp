/*
 * Stands in for the node's host with two function tables whose handles are plain integers or cast
 * pointers, so no port state is kept or allocated. Creation installs the tables and then builds
 * the node; evaluation casts the access handle back to the caller's sample and writes the result
 * through the slot pointer.
 */
#include "trivial_host.h"

#include <cstdint>

#include "mandelbulb_node.h"
#include "node_host_tables.h"

namespace {

// Starts at 1 so that no port handle is null.
enum : std::uintptr_t { kPosition = 1, kPower, kIterations, kDistance };

InputHandle createInput(NodeId, ConnectionType, const char* name, InputEventFunc)
{
    // The first letter is enough: "Position" gives 1, "N" gives 2, and other names, such as
    // "Iterations", give 3.
    const std::uintptr_t id = name[0] == 'P' ? kPosition : name[0] == 'N' ? kPower : kIterations;
    return reinterpret_cast<InputHandle>(id);
}
void destroyInput(InputHandle) {}
void evaluateInput(InputHandle input, NodeAccess access, double* buffer)
{
    const TrivialSample* sample = reinterpret_cast<const TrivialSample*>(access);
    switch (reinterpret_cast<std::uintptr_t>(input)) {
    case kPosition:
        buffer[0] = sample->position.x;
        buffer[1] = sample->position.y;
        buffer[2] = sample->position.z;
        break;
    case kPower:
        buffer[0] = sample->power;
        break;
    default:
        buffer[0] = sample->iterations;
        break;
    }
}
int32_t isInputConnected(InputHandle)
{
    return 1;
}
OutputHandle createOutput(NodeId, ConnectionType, const char*)
{
    return reinterpret_cast<OutputHandle>(kDistance);
}
void destroyOutput(OutputHandle) {}
void setOutputValue(OutputValueHandle value, const double* result)
{
    *reinterpret_cast<double*>(value) = *result;
}

const NodeInputFuncs kInputs = {createInput, destroyInput, evaluateInput, isInputConnected};
const NodeOutputFuncs kOutputs = {createOutput, destroyOutput, setOutputValue};

}  // namespace

NodeInstance createTrivialHostInstance()
{
    // The tables go in before creation, which registers the ports through them.
    nodeInputFuncs = &kInputs;
    nodeOutputFuncs = &kOutputs;
    return createMandelbulbNode(nullptr, reinterpret_cast<NodeId>(0x1));
}

void destroyTrivialHostInstance(NodeInstance instance)
{
    destroyMandelbulbNode(instance);
}

OutputHandle trivialDistanceOutput()
{
    return reinterpret_cast<OutputHandle>(kDistance);
}
