// Fuzz target: node evaluation through a host double. Whatever the
// connection states and input values, Distance must be set exactly once,
// be finite, and the host calls must come in the legal order: Iterations
// (test, then value if connected), N (the same), Position (value), then
// setOutputValue.
//
// Input layout (missing bytes read as zero): one byte of flags (bit 0
// Iterations connected, bit 1 N connected, bit 2 ask for another output),
// then Iterations, N, x, y, z as 8-byte little-endian doubles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mandelbulb_node.h"
#include "node_host_tables.h"

namespace {

enum Call : uint8_t {
    kTestIterations = 1,
    kReadIterations,
    kTestPower,
    kReadPower,
    kReadPosition,
    kSetOutput,
    kOtherCall,
};

struct Sample {
    bool iterationsConnected, powerConnected;
    double iterations, power, position[3];
    Call calls[16];
    int callCount;
    int setCount;
    double output;
};

InputHandle handle(uintptr_t value)
{
    return reinterpret_cast<InputHandle>(value);
}
const uintptr_t kPosition = 1, kPower = 2, kIterations = 3, kDistance = 4;

// The sample being evaluated; one at a time in this process.
Sample* current = nullptr;

void note(Call call)
{
    if (current->callCount < 16) current->calls[current->callCount] = call;
    ++current->callCount;
}

InputHandle createInput(NodeId, ConnectionType, const char* name, InputEventFunc)
{
    return handle(name[0] == 'P' ? kPosition : name[0] == 'N' ? kPower : kIterations);
}
void destroyInput(InputHandle) {}
void evaluateInput(InputHandle input, NodeAccess, double* buffer)
{
    const uintptr_t which = reinterpret_cast<uintptr_t>(input);
    if (which == kIterations) {
        note(kReadIterations);
        buffer[0] = current->iterations;
    } else if (which == kPower) {
        note(kReadPower);
        buffer[0] = current->power;
    } else if (which == kPosition) {
        note(kReadPosition);
        std::memcpy(buffer, current->position, sizeof current->position);
    } else {
        note(kOtherCall);
    }
}
int32_t isInputConnected(InputHandle input)
{
    const uintptr_t which = reinterpret_cast<uintptr_t>(input);
    if (which == kIterations) {
        note(kTestIterations);
        return current->iterationsConnected;
    }
    if (which == kPower) {
        note(kTestPower);
        return current->powerConnected;
    }
    note(kOtherCall);
    return 1;
}
OutputHandle createOutput(NodeId, ConnectionType, const char*)
{
    return reinterpret_cast<OutputHandle>(kDistance);
}
void destroyOutput(OutputHandle) {}
void setOutputValue(OutputValueHandle, const double* value)
{
    note(kSetOutput);
    ++current->setCount;
    current->output = *value;
}

const NodeInputFuncs kInputs = {createInput, destroyInput, evaluateInput, isInputConnected};
const NodeOutputFuncs kOutputs = {createOutput, destroyOutput, setOutputValue};

double takeDouble(const uint8_t*& data, std::size_t& size)
{
    unsigned char bytes[8] = {0};
    const std::size_t n = size < 8 ? size : 8;
    std::memcpy(bytes, data, n);
    data += n;
    size -= n;
    double value;
    std::memcpy(&value, bytes, 8);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Sample sample{};
    const uint8_t flags = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    sample.iterationsConnected = (flags & 1) != 0;
    sample.powerConnected = (flags & 2) != 0;
    const bool otherOutput = (flags & 4) != 0;
    sample.iterations = takeDouble(data, size);
    sample.power = takeDouble(data, size);
    for (double& coordinate : sample.position) coordinate = takeDouble(data, size);

    nodeInputFuncs = &kInputs;
    nodeOutputFuncs = &kOutputs;
    current = &sample;
    NodeInstance instance = createMandelbulbNode(nullptr, reinterpret_cast<NodeId>(0x10));
    if (instance == nullptr) std::abort();
    evaluateMandelbulbNode(instance, nullptr, reinterpret_cast<OutputHandle>(otherOutput ? kDistance + 1 : kDistance),
                           reinterpret_cast<OutputValueHandle>(0x20));
    destroyMandelbulbNode(instance);
    current = nullptr;

    if (otherOutput) {
        if (sample.callCount != 0) std::abort();
        return 0;
    }
    Call expected[8];
    int n = 0;
    expected[n++] = kTestIterations;
    if (sample.iterationsConnected) expected[n++] = kReadIterations;
    expected[n++] = kTestPower;
    if (sample.powerConnected) expected[n++] = kReadPower;
    expected[n++] = kReadPosition;
    expected[n++] = kSetOutput;
    if (sample.callCount != n || std::memcmp(sample.calls, expected, static_cast<std::size_t>(n)) != 0) std::abort();
    if (sample.setCount != 1 || !std::isfinite(sample.output)) std::abort();
    return 0;
}
