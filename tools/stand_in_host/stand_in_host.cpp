#include "stand_in_host.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Owned here so that it is gone by the time leak checkers look.
std::unique_ptr<StandInHost> ownedHost;
std::FILE* traceStream = nullptr;  // null: standard output
StandInHost* host = nullptr;
// Ports outlive resets, so that a handle kept by a module stays readable.
std::vector<std::unique_ptr<HostPort>> retiredPorts;

template <typename Handle>
Handle handleAt(std::uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// The fixed handles' values, their names and kinds, in one place.
constexpr std::uintptr_t kFixedNode = 0x500;
constexpr std::uintptr_t kFixedPosition = 0x1001;
constexpr std::uintptr_t kFixedPower = 0x1002;
constexpr std::uintptr_t kFixedIterations = 0x1003;
constexpr std::uintptr_t kFixedDistance = 0x2001;
constexpr std::uintptr_t kFixedOther = 0x2002;

struct FixedHandle {
    const void* handle;
    const char* name;
    PortKind kind;
};
const FixedHandle kFixedHandles[] = {
    {handleAt<const void*>(kFixedNode), "node", PortKind::Other},
    {handleAt<const void*>(kFixedPosition), "Position", PortKind::Position},
    {handleAt<const void*>(kFixedPower), "N", PortKind::Power},
    {handleAt<const void*>(kFixedIterations), "Iterations", PortKind::Iterations},
    {handleAt<const void*>(kFixedDistance), "Distance", PortKind::Other},
    {handleAt<const void*>(kFixedOther), "other", PortKind::Other},
};
// What creation hands out in the fixed mode for a name without a handle.
constexpr std::uintptr_t kFixedOtherInput = 0x1999;
constexpr std::uintptr_t kFixedUnnamedOutput = 0x2999;

const FixedHandle* findFixed(const void* handle)
{
    for (const FixedHandle& fixed : kFixedHandles)
        if (fixed.handle == handle) return &fixed;
    return nullptr;
}

const void* fixedHandleNamed(const char* name, std::uintptr_t otherwise)
{
    for (const FixedHandle& fixed : kFixedHandles)
        if (name != nullptr && std::strcmp(fixed.name, name) == 0) return fixed.handle;
    return handleAt<const void*>(otherwise);
}

bool handsOutNull(const char* name)
{
    for (const std::string& null : host->nullHandleFor)
        if (name != nullptr && null == name) return true;
    return false;
}

HostPort* findPort(const void* handle)
{
    for (const auto& port : host->ports) {
        if (port.get() == handle) {
            return port.get();
        }
    }
    return nullptr;
}

PortKind kindOf(const char* name)
{
    if (std::strcmp(name, "Position") == 0) return PortKind::Position;
    if (std::strcmp(name, "N") == 0) return PortKind::Power;
    if (std::strcmp(name, "Iterations") == 0) return PortKind::Iterations;
    return PortKind::Other;
}

HostPort* createPort(bool isInput, NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent)
{
    auto port = std::make_unique<HostPort>();
    port->number = static_cast<int>(host->ports.size()) + 1;
    port->isInput = isInput;
    port->node = node;
    port->type = type;
    port->name = name != nullptr ? name : "";
    port->kind = kindOf(port->name.c_str());
    port->onEvent = onEvent;
    port->connected = port->kind == PortKind::Position   ? host->positionConnected
                      : port->kind == PortKind::Power    ? host->powerConnected
                      : port->kind == PortKind::Iterations ? host->iterationsConnected
                                                           : false;
    port->destroyed = false;
    HostPort* raw = port.get();
    std::lock_guard<std::mutex> lock(host->mutex);
    host->ports.push_back(std::move(port));
    return raw;
}


// The port kind of an input handle and whether it is connected, in either
// mode (fixed handles read the host's flags when asked).
PortKind kindOfInput(InputHandle input)
{
    if (host->fixedHandles) {
        const FixedHandle* fixed = findFixed(input);
        return fixed != nullptr ? fixed->kind : PortKind::Other;
    }
    const HostPort* port = reinterpret_cast<const HostPort*>(input);
    return port != nullptr ? port->kind : PortKind::Other;
}

bool isConnected(InputHandle input)
{
    if (!host->fixedHandles) {
        const HostPort* port = reinterpret_cast<const HostPort*>(input);
        return port != nullptr && port->connected;
    }
    switch (kindOfInput(input)) {
    case PortKind::Position: return host->positionConnected;
    case PortKind::Power: return host->powerConnected;
    case PortKind::Iterations: return host->iterationsConnected;
    case PortKind::Other: return false;
    }
    return false;
}

const void* createHandle(bool isInput, NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent)
{
    if (handsOutNull(name)) return nullptr;
    if (host->fixedHandles) return fixedHandleNamed(name, isInput ? kFixedOtherInput : kFixedUnnamedOutput);
    return createPort(isInput, node, type, name, onEvent);
}

InputHandle hostCreateInput(NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent)
{
    const void* port = createHandle(true, node, type, name, onEvent);
    if (host->recording) {
        std::lock_guard<std::mutex> lock(host->mutex);
        host->inputEventFuncs.push_back(onEvent);
    }
    if (host->noting()) host->note("createInput(" + describeHostHandle(node) + ", " + std::to_string(type) + ", " + quotedName(name) +
               ", " + (onEvent != nullptr ? "event" : "null") + ") = " + describeHostHandle(port));
    return reinterpret_cast<InputHandle>(const_cast<void*>(port));
}

void hostDestroyInput(InputHandle input)
{
    if (host->noting()) host->note("destroyInput(" + describeHostHandle(input) + ")");
    if (HostPort* port = findPort(input)) {
        port->destroyed = true;
    }
}

void hostEvaluateInput(InputHandle input, NodeAccess access, double* buffer)
{
    const HostSample* sample = reinterpret_cast<const HostSample*>(access);
    if (host->noting()) host->note("evaluateInput(" + describeHostHandle(input) + ")");
    if (input == nullptr || sample == nullptr || buffer == nullptr) {
        return;
    }
    switch (kindOfInput(input)) {
    case PortKind::Position:
        buffer[0] = sample->position[0];
        buffer[1] = sample->position[1];
        buffer[2] = sample->position[2];
        break;
    case PortKind::Power:
        buffer[0] = sample->power;
        break;
    case PortKind::Iterations:
        buffer[0] = sample->iterations;
        break;
    case PortKind::Other:
        buffer[0] = 0.0;
        break;
    }
}

int32_t hostIsInputConnected(InputHandle input)
{
    const int32_t connected = isConnected(input) ? 1 : 0;
    if (host->noting()) host->note("isInputConnected(" + describeHostHandle(input) + ") = " + std::to_string(connected));
    return connected;
}

OutputHandle hostCreateOutput(NodeId node, ConnectionType type, const char* name)
{
    const void* port = createHandle(false, node, type, name, nullptr);
    if (host->noting()) host->note("createOutput(" + describeHostHandle(node) + ", " + std::to_string(type) + ", " + quotedName(name) +
               ") = " + describeHostHandle(port));
    return reinterpret_cast<OutputHandle>(const_cast<void*>(port));
}

void hostDestroyOutput(OutputHandle output)
{
    if (host->noting()) host->note("destroyOutput(" + describeHostHandle(output) + ")");
    if (HostPort* port = findPort(output)) {
        port->destroyed = true;
    }
}

void hostSetOutputValue(OutputValueHandle value, const double* result)
{
    HostOutputSlot* slot = reinterpret_cast<HostOutputSlot*>(value);
    if (host->noting()) host->note("setOutputValue(" + std::string(result != nullptr ? formatExactly(*result) : "null") + ")");
    if (slot != nullptr && result != nullptr) {
        slot->value = *result;
        slot->setCount.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

void StandInHost::note(const std::string& line)
{
    if (!recording && !tracing) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (tracing) {
        std::fprintf(traceOutput(), "  module->host  %s\n", line.c_str());
    }
    if (recording) {
        // The results after " = " are for the trace; checks compare calls.
        calls.push_back(line.substr(0, line.find(" = ")));
    }
}

std::vector<std::string> StandInHost::takeCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

StandInHost& standInHost()
{
    if (host == nullptr) {
        resetStandInHost();
    }
    return *host;
}

void resetStandInHost(HandleMode mode)
{
    const bool tracing = host != nullptr && host->tracing;
    if (host != nullptr) {
        for (auto& port : host->ports) {
            retiredPorts.push_back(std::move(port));
        }
    }
    ownedHost = std::make_unique<StandInHost>();
    host = ownedHost.get();
    host->tracing = tracing;
    host->fixedHandles = mode == HandleMode::Fixed;
    host->recording = host->fixedHandles;
    host->inputFuncs = NodeInputFuncs{hostCreateInput, hostDestroyInput, hostEvaluateInput, hostIsInputConnected};
    host->outputFuncs = NodeOutputFuncs{hostCreateOutput, hostDestroyOutput, hostSetOutputValue};
}

void* standInGlobalLookup(const char* name, int32_t use)
{
    StandInHost& h = standInHost();
    void* table = nullptr;
    if (name != nullptr && std::strcmp(name, kNodeOutputFuncsName) == 0 && h.servesOutputTable) {
        table = &h.outputFuncs;
    } else if (name != nullptr && std::strcmp(name, kNodeInputFuncsName) == 0 && h.servesInputTable) {
        table = &h.inputFuncs;
    }
    if (h.noting()) h.note("global(" + quotedName(name) + ", " + std::to_string(use) + ") = " +
           (table == nullptr ? "null" : (table == &h.outputFuncs ? "NodeOutputFuncs" : "NodeInputFuncs")));
    return table;
}

NodeId standInNodeId(int n)
{
    return reinterpret_cast<NodeId>(static_cast<std::uintptr_t>(0x4e000 + n));
}

NodeId fixedNodeId() { return handleAt<NodeId>(kFixedNode); }
InputHandle fixedPositionInput() { return handleAt<InputHandle>(kFixedPosition); }
InputHandle fixedPowerInput() { return handleAt<InputHandle>(kFixedPower); }
InputHandle fixedIterationsInput() { return handleAt<InputHandle>(kFixedIterations); }
OutputHandle fixedDistanceOutput() { return handleAt<OutputHandle>(kFixedDistance); }
OutputHandle fixedOtherOutput() { return handleAt<OutputHandle>(kFixedOther); }

std::string describeHostHandle(const void* handle)
{
    if (handle == nullptr) {
        return "null";
    }
    if (host != nullptr && host->fixedHandles) {
        const FixedHandle* fixed = findFixed(handle);
        return fixed != nullptr ? fixed->name : describePointer(handle);
    }
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
    if (value > 0x4e000 && value < 0x4f000) {
        return "node#" + std::to_string(value - 0x4e000);
    }
    if (host != nullptr) {
        if (const HostPort* port = findPort(handle)) {
            return escapedForMessage(port->name) + "#" + std::to_string(port->number);
        }
    }
    return describePointer(handle);
}

void traceModuleCall(const std::string& line)
{
    if (host != nullptr && host->tracing) {
        std::lock_guard<std::mutex> lock(host->mutex);
        std::fprintf(traceOutput(), "  host->module  %s\n", line.c_str());
    }
}

void setTraceOutput(std::FILE* stream)
{
    traceStream = stream;
}

std::FILE* traceOutput()
{
    return traceStream != nullptr ? traceStream : stdout;
}
