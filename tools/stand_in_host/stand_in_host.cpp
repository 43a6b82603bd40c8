/*
 * Plays the host towards a module: it looks up the input and output function tables by name, and
 * the functions in those tables create handles, copy sample values into buffers and store results
 * in slots. One current host, made by a reset or on first use, holds the ports, the settings and
 * the recorded calls. The naming chosen at reset decides whether handles are addresses of ports or
 * fixed numbers. Calls from the module can be traced, recorded for checks, or both.
 */
#include "stand_in_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message_text.h"
#include "node_contract.h"

namespace {

// Owned here so that it is gone by the time leak checkers look.
std::unique_ptr<StandInHost> ownedHost;
std::FILE* traceStream = nullptr;  // null: standard output
// Points to what ownedHost holds, and is null until the first reset. The table functions use it
// unchecked, because a module gets the tables from standInGlobalLookup, which makes a host first.
StandInHost* host = nullptr;
// Ports outlive resets, so that a handle kept by a module stays readable.
std::vector<std::unique_ptr<HostPort>> retiredPorts;

template <typename Handle>
Handle handleAt(std::uintptr_t value)
{
    // Nothing lives at such an address; it may be compared and printed but not dereferenced.
    return reinterpret_cast<Handle>(value);
}

// The fixed handles' values, their names and kinds, in one place; the
// names give the kind of a port in either mode.
constexpr std::uintptr_t kFixedNode = 0x500;
constexpr std::uintptr_t kFixedPosition = 0x1001;
constexpr std::uintptr_t kFixedPower = 0x1002;
constexpr std::uintptr_t kFixedIterations = 0x1003;
constexpr std::uintptr_t kFixedDistance = 0x2001;
constexpr std::uintptr_t kFixedOther = 0x2002;

struct FixedHandle {
    const void* handle;
    const char* name;
    // Other also covers the node and the outputs, since a kind only decides what an input reads
    // and whether it is connected.
    PortKind kind;
};
const FixedHandle kFixedHandles[] = {
    {handleAt<const void*>(kFixedNode), "node", PortKind::Other},
    {handleAt<const void*>(kFixedPosition), node_contract::kPositionPort, PortKind::Position},
    {handleAt<const void*>(kFixedPower), node_contract::kPowerPort, PortKind::Power},
    {handleAt<const void*>(kFixedIterations), node_contract::kIterationsPort, PortKind::Iterations},
    {handleAt<const void*>(kFixedDistance), node_contract::kDistancePort, PortKind::Other},
    {handleAt<const void*>(kFixedOther), "other", PortKind::Other},
};
// What creation hands out in the fixed mode for a name without a handle.
constexpr std::uintptr_t kFixedOtherInput = 0x1999;
// Neither this value nor the one above is in kFixedHandles, so findFixed misses them: they count
// as Other, unconnected, and are described as plain pointers.
constexpr std::uintptr_t kFixedUnnamedOutput = 0x2999;

const FixedHandle* findFixed(const void* handle)
{
    for (const FixedHandle& fixed : kFixedHandles)
        if (fixed.handle == handle) return &fixed;
    return nullptr;
}

const FixedHandle* findFixedNamed(const char* name)
{
    for (const FixedHandle& fixed : kFixedHandles)
        if (name != nullptr && std::strcmp(fixed.name, name) == 0) return &fixed;
    return nullptr;
}

// The node ids standInNodeId hands out.
unsigned char nodeIds[kStandInNodeCount];

// Lets a caller have creation fail for chosen port names. A null name matches no entry.
bool handsOutNull(const char* name)
{
    for (const std::string& null : host->nullHandleFor)
        if (name != nullptr && null == name) return true;
    return false;
}

// Compares addresses without dereferencing the handle, so null, a fixed number or a port from
// before the last reset simply gives null.
HostPort* findPort(const void* handle)
{
    if (host == nullptr) {
        return nullptr;
    }
    for (const auto& port : host->ports) {
        if (port.get() == handle) {
            return port.get();
        }
    }
    return nullptr;
}

// The kind of port a name stands for, in either mode.
PortKind kindOf(const char* name)
{
    const FixedHandle* fixed = findFixedNamed(name);
    return fixed != nullptr ? fixed->kind : PortKind::Other;
}

// What evaluation asks of an input handle.
struct InputState {
    PortKind kind;
    bool connected;
};

// How a mode names handles: what creation hands out for a port that is not
// to be null, what an input handle stands for, and how a trace names a
// handle. Every operation goes through the current one.
struct HandleNaming {
    const void* (*create)(bool isInput, NodeId node, const char* name);
    InputState (*inputState)(InputHandle input);
    std::string (*describe)(const void* handle);
};

const void* createPort(bool isInput, NodeId node, const char* name)
{
    auto port = std::make_unique<HostPort>();
    // Ports leave the list only at a reset, destroyed ones included, so numbers run 1, 2, 3 and
    // are not reused in between.
    port->number = static_cast<int>(host->ports.size()) + 1;
    port->isInput = isInput;
    port->node = node;
    port->name = name != nullptr ? name : "";
    port->kind = kindOf(port->name.c_str());
    // Settled at creation: changing the host's connection settings later does not reach ports that
    // already exist.
    port->connected = host->connectedFor(port->kind);
    port->destroyed = false;
    // Taken before the move below, which leaves port empty.
    HostPort* raw = port.get();
    std::lock_guard<std::mutex> lock(host->mutex);
    host->ports.push_back(std::move(port));
    return raw;
}

// The handle must be null or come from createPort, as it is dereferenced without a lookup. That
// also lets a handle from before a reset answer, its port being retired rather than freed.
InputState portInputState(InputHandle input)
{
    const HostPort* port = reinterpret_cast<const HostPort*>(input);
    return port != nullptr ? InputState{port->kind, port->connected} : InputState{PortKind::Other, false};
}

std::string describePort(const void* handle)
{
    const unsigned char* byte = static_cast<const unsigned char*>(handle);
    // A node id is an address inside nodeIds, so its offset gives the number: &nodeIds[2] becomes
    // node#3.
    if (byte >= nodeIds && byte < nodeIds + kStandInNodeCount) {
        return "node#" + std::to_string(byte - nodeIds + 1);
    }
    if (const HostPort* port = findPort(handle)) {
        return messageText(port->name, quoting::kEscapedField) + "#" + std::to_string(port->number);
    }
    return describePointer(handle);
}

// Makes no port, so the same name gives the same handle each time and destroying it marks nothing.
const void* createFixed(bool isInput, NodeId /*node*/, const char* name)
{
    const FixedHandle* fixed = findFixedNamed(name);
    return fixed != nullptr ? fixed->handle : handleAt<const void*>(isInput ? kFixedOtherInput : kFixedUnnamedOutput);
}

InputState fixedInputState(InputHandle input)
{
    const FixedHandle* fixed = findFixed(input);
    const PortKind kind = fixed != nullptr ? fixed->kind : PortKind::Other;
    // Read from the host at each call, so unlike in port mode a changed setting shows at once.
    return InputState{kind, host->connectedFor(kind)};
}

std::string describeFixed(const void* handle)
{
    const FixedHandle* fixed = findFixed(handle);
    return fixed != nullptr ? fixed->name : describePointer(handle);
}

const HandleNaming kPortNaming = {createPort, portInputState, describePort};
const HandleNaming kFixedNaming = {createFixed, fixedInputState, describeFixed};
// describeHostHandle goes through this even before there is a host; findPort then returns null and
// the plain pointer is printed.
const HandleNaming* naming = &kPortNaming;

const void* createHandle(bool isInput, NodeId node, const char* name)
{
    // Decided ahead of the naming, so it works in both modes, and a refused name makes no port and
    // uses up no number.
    if (handsOutNull(name)) return nullptr;
    return naming->create(isInput, node, name);
}

InputHandle hostCreateInput(NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent)
{
    const void* port = createHandle(true, node, name);
    if (host->recording) {
        // The lock must end with this block: note() below takes the same mutex, which a thread
        // cannot lock twice.
        std::lock_guard<std::mutex> lock(host->mutex);
        host->inputEventFuncs.push_back(onEvent);
    }
    if (host->recordingOrTracing())
        host->note("createInput(" + describeHostHandle(node) + ", " + std::to_string(type) + ", " + quotedName(name) +
                   ", " + (onEvent != nullptr ? "event" : "null") + ") = " + describeHostHandle(port));
    return reinterpret_cast<InputHandle>(const_cast<void*>(port));
}

void hostDestroyInput(InputHandle input)
{
    if (host->recordingOrTracing()) host->note("destroyInput(" + describeHostHandle(input) + ")");
    if (HostPort* port = findPort(input)) {
        // Only marked, not freed, so a module that goes on using the handle still reads a live
        // port.
        port->destroyed = true;
    }
}

void hostEvaluateInput(InputHandle input, NodeAccess access, double* buffer)
{
    const HostSample* sample = reinterpret_cast<const HostSample*>(access);
    // Noted before the null check, so a call with null arguments still shows; it then leaves the
    // buffer as it was.
    if (host->recordingOrTracing()) host->note("evaluateInput(" + describeHostHandle(input) + ")");
    if (input == nullptr || sample == nullptr || buffer == nullptr) {
        return;
    }
    // Connection plays no part here: an unconnected Power input still delivers sample->power, and
    // the module has to ask isInputConnected itself. Position writes three doubles, the other
    // kinds one, and the buffer must have that room.
    switch (naming->inputState(input).kind) {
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
    // A null handle counts as Other in both modes and so gives 0.
    const int32_t connected = naming->inputState(input).connected ? 1 : 0;
    if (host->recordingOrTracing())
        host->note("isInputConnected(" + describeHostHandle(input) + ") = " + std::to_string(connected));
    return connected;
}

OutputHandle hostCreateOutput(NodeId node, ConnectionType type, const char* name)
{
    const void* port = createHandle(false, node, name);
    if (host->recordingOrTracing())
        host->note("createOutput(" + describeHostHandle(node) + ", " + std::to_string(type) + ", " + quotedName(name) +
                   ") = " + describeHostHandle(port));
    return reinterpret_cast<OutputHandle>(const_cast<void*>(port));
}

void hostDestroyOutput(OutputHandle output)
{
    if (host->recordingOrTracing()) host->note("destroyOutput(" + describeHostHandle(output) + ")");
    if (HostPort* port = findPort(output)) {
        port->destroyed = true;
    }
}

void hostSetOutputValue(OutputValueHandle value, const double* result)
{
    HostOutputSlot* slot = reinterpret_cast<HostOutputSlot*>(value);
    if (host->recordingOrTracing())
        host->note("setOutputValue(" + std::string(result != nullptr ? formatExactly(*result) : "null") + ")");
    // A call with a null result is noted but changes neither value nor count, so setCount counts
    // real stores.
    if (slot != nullptr && result != nullptr) {
        slot->value = *result;
        // Relaxed order keeps the count exact under concurrent calls but does not publish
        // slot->value; a reader on another thread must synchronise with the writer, for example by
        // joining it.
        slot->setCount.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

bool StandInHost::connectedFor(PortKind kind) const
{
    switch (kind) {
    case PortKind::Position:
        return positionConnected;
    case PortKind::Power:
        return powerConnected;
    case PortKind::Iterations:
        return iterationsConnected;
    case PortKind::Other:
        return false;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

void StandInHost::note(const std::string& line)
{
    if (!recording && !tracing) {
        return;
    }
    // One lock covers printing and recording, so both show concurrent calls in the same order.
    std::lock_guard<std::mutex> lock(mutex);
    if (tracing) {
        std::fprintf(traceOutput(), "  module->host  %s\n", line.c_str());
    }
    // A line without " = ", such as one for destroyInput, is kept whole: find gives npos and
    // substr then runs to the end.
    if (recording) {
        // The results after " = " are for the trace; checks compare calls.
        calls.push_back(line.substr(0, line.find(" = ")));
    }
}

std::vector<std::string> StandInHost::takeCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    // The swap leaves the host's list empty, so the next take returns only calls noted after this
    // one.
    taken.swap(calls);
    return taken;
}

// The reference is good only until the next reset, which destroys this object; fetch it again
// afterwards.
StandInHost& standInHost()
{
    if (host == nullptr) {
        resetStandInHost();
    }
    return *host;
}

void resetStandInHost(HandleMode mode, Recording recording)
{
    // Read before the old host goes: tracing is carried over a reset, while settings such as
    // connections and null names start afresh.
    const bool tracing = host != nullptr && host->tracing;
    if (host != nullptr) {
        for (auto& port : host->ports) {
            // Must happen before ownedHost is replaced, which would free the ports along with the
            // old host.
            retiredPorts.push_back(std::move(port));
        }
    }
    ownedHost = std::make_unique<StandInHost>();
    host = ownedHost.get();
    host->tracing = tracing;
    naming = mode == HandleMode::Fixed ? &kFixedNaming : &kPortNaming;
    host->recording = recording == Recording::On;
    // The tables are members of the host, so a table pointer obtained before a reset is invalid
    // after it and must be looked up again.
    host->inputFuncs = NodeInputFuncs{hostCreateInput, hostDestroyInput, hostEvaluateInput, hostIsInputConnected};
    host->outputFuncs = NodeOutputFuncs{hostCreateOutput, hostDestroyOutput, hostSetOutputValue};
}

void* standInGlobalLookup(const char* name, int32_t use)
{
    StandInHost& h = standInHost();
    void* table = nullptr;
    // With servesOutputTable off, the known name gives null just as an unknown one does. The use
    // argument is only traced.
    if (name != nullptr && std::strcmp(name, kNodeOutputFuncsName) == 0 && h.servesOutputTable) {
        table = &h.outputFuncs;
    } else if (name != nullptr && std::strcmp(name, kNodeInputFuncsName) == 0 && h.servesInputTable) {
        table = &h.inputFuncs;
    }
    if (h.recordingOrTracing())
        h.note("global(" + quotedName(name) + ", " + std::to_string(use) +
               ") = " + (table == nullptr ? "null" : (table == &h.outputFuncs ? "NodeOutputFuncs" : "NodeInputFuncs")));
    return table;
}

NodeId standInNodeId(int n)
{
    // Numbers start at 1, so n = 1 is nodeIds[0]. Anything outside the range would point beyond
    // the array, and the program stops instead.
    if (n < 1 || n > kStandInNodeCount) {
        std::fprintf(stderr, "standInNodeId(%d): the stand-in host has nodes 1 to %d\n", n, kStandInNodeCount);
        std::abort();
    }
    return reinterpret_cast<NodeId>(&nodeIds[n - 1]);
}

// This and the functions below return the values creation gives in fixed mode, without creating
// anything. The input handles must not be evaluated in port mode, where portInputState would read
// them as HostPort addresses.
NodeId fixedNodeId()
{
    return handleAt<NodeId>(kFixedNode);
}
InputHandle fixedPositionInput()
{
    return handleAt<InputHandle>(kFixedPosition);
}
InputHandle fixedPowerInput()
{
    return handleAt<InputHandle>(kFixedPower);
}
InputHandle fixedIterationsInput()
{
    return handleAt<InputHandle>(kFixedIterations);
}
OutputHandle fixedDistanceOutput()
{
    return handleAt<OutputHandle>(kFixedDistance);
}
OutputHandle fixedOtherOutput()
{
    return handleAt<OutputHandle>(kFixedOther);
}

std::string describeHostHandle(const void* handle)
{
    return handle != nullptr ? naming->describe(handle) : "null";
}

void traceModuleCall(const std::string& line)
{
    // Tests host directly instead of calling standInHost(), so tracing never creates a host as a
    // side effect.
    if (host != nullptr && host->tracing) {
        std::lock_guard<std::mutex> lock(host->mutex);
        std::fprintf(traceOutput(), "  host->module  %s\n", line.c_str());
    }
}

// The stream is not owned and must stay open while set. It is kept across resets, and null goes
// back to standard output.
void setTraceOutput(std::FILE* stream)
{
    traceStream = stream;
}

std::FILE* traceOutput()
{
    return traceStream != nullptr ? traceStream : stdout;
}
