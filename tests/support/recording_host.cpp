/*
 * Implements the node tables with functions that log each call as a line of text and answer from
 * the current RecordingHost. A module gets the tables through recordingGlobalLookup, and its calls
 * then arrive in the record functions here. Evaluation input and output travel through the handles
 * that evaluateThrough builds from a HostSample and a HostOutputSlot. The host pointer is shared
 * by all of these functions, so the host must not be reset while a module is still calling.
 */
#include "recording_host.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Owned here so that it is gone by the time leak checkers look.
std::unique_ptr<RecordingHost> ownedHost;
// The same object as ownedHost, or null until the first reset. The record functions use it
// unchecked, which works because their tables are filled in by that reset.
RecordingHost* host = nullptr;

// Turns a number into a handle that serves purely as a label: it is compared and printed, never
// dereferenced.
template <typename Handle>
Handle handleAt(std::uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// 17 significant digits tell any two different finite doubles apart, so 0.1 is logged as
// 0.10000000000000001.
std::string formatDouble(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool handsOutNull(const char* name)
{
    const auto& names = host->nullHandleFor;
    return std::find(names.begin(), names.end(), std::string(name)) != names.end();
}

InputHandle recordCreateInput(NodeId node, ConnectionType type, const char* name, InputEventFunc onEvent)
{
    if (host->recording) {
        host->inputEventFuncs.push_back(onEvent);
    }
    host->record("createInput(" + describeHandle(node) + ", " + std::to_string(type) + ", \"" + name +
                 "\", " + (onEvent ? "event" : "null") + ")");
    // Checked after recording, so a refused creation still shows up in the log.
    if (handsOutNull(name)) {
        return nullptr;
    }
    if (std::strcmp(name, "Position") == 0) return fakePositionInput();
    if (std::strcmp(name, "N") == 0) return fakePowerInput();
    if (std::strcmp(name, "Iterations") == 0) return fakeIterationsInput();
    // An unexpected port name gets a handle of its own, which describeHandle prints as 0x1999.
    return handleAt<InputHandle>(0x1999);
}

void recordDestroyInput(InputHandle input)
{
    host->record("destroyInput(" + describeHandle(input) + ")");
}

void recordEvaluateInput(InputHandle input, NodeAccess access, double* buffer)
{
    // Undoes the cast made in evaluateThrough, so the access handle must come from there.
    const HostSample* sample = reinterpret_cast<const HostSample*>(access);
    host->record("evaluateInput(" + describeHandle(input) + ")");
    // Position fills three doubles, the other two inputs one each. For an unknown handle the
    // buffer is left untouched.
    if (input == fakePositionInput()) {
        std::memcpy(buffer, sample->position, sizeof sample->position);
    } else if (input == fakePowerInput()) {
        *buffer = sample->power;
    } else if (input == fakeIterationsInput()) {
        *buffer = sample->iterations;
    }
}

int32_t recordIsInputConnected(InputHandle input)
{
    host->record("isInputConnected(" + describeHandle(input) + ")");
    if (input == fakePositionInput()) return host->positionConnected ? 1 : 0;
    if (input == fakePowerInput()) return host->powerConnected ? 1 : 0;
    if (input == fakeIterationsInput()) return host->iterationsConnected ? 1 : 0;
    return 0;
}

OutputHandle recordCreateOutput(NodeId node, ConnectionType type, const char* name)
{
    host->record("createOutput(" + describeHandle(node) + ", " + std::to_string(type) + ", \"" + name + "\")");
    if (handsOutNull(name)) {
        return nullptr;
    }
    return std::strcmp(name, "Distance") == 0 ? fakeDistanceOutput() : handleAt<OutputHandle>(0x2999);
}

void recordDestroyOutput(OutputHandle output)
{
    host->record("destroyOutput(" + describeHandle(output) + ")");
}

void recordSetOutputValue(OutputValueHandle value, const double* result)
{
    HostOutputSlot* slot = reinterpret_cast<HostOutputSlot*>(value);
    host->record("setOutputValue(" + formatDouble(*result) + ")");
    slot->value = *result;
    // Counts repeated sets as well, so a test can tell one write from two, or from none when the
    // value happens to be 0.
    slot->setCount.fetch_add(1);
}

} // namespace

NodeId fakeNodeId() { return handleAt<NodeId>(0x500); }
InputHandle fakePositionInput() { return handleAt<InputHandle>(0x1001); }
InputHandle fakePowerInput() { return handleAt<InputHandle>(0x1002); }
InputHandle fakeIterationsInput() { return handleAt<InputHandle>(0x1003); }
OutputHandle fakeDistanceOutput() { return handleAt<OutputHandle>(0x2001); }
OutputHandle fakeOtherOutput() { return handleAt<OutputHandle>(0x2002); }

std::string describeHandle(const void* handle)
{
    // Runs parallel to names below; a new handle needs an entry at the same position in both
    // arrays.
    const void* named[] = {fakeNodeId(), fakePositionInput(), fakePowerInput(),
                           fakeIterationsInput(), fakeDistanceOutput(), fakeOtherOutput()};
    const char* names[] = {"node", "Position", "N", "Iterations", "Distance", "other"};
    if (handle == nullptr) {
        return "null";
    }
    for (std::size_t i = 0; i < sizeof named / sizeof named[0]; ++i) {
        if (handle == named[i]) {
            return names[i];
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(handle));
    return text;
}

void RecordingHost::record(std::string line)
{
    // Tested before the lock, so threads evaluating with recording off do not contend for the
    // mutex. The flag is a plain bool: change it only while no other thread is calling in.
    if (!recording) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(line));
}

std::vector<std::string> RecordingHost::takeCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    // The swap empties the log, so the next call returns just the lines recorded since this one.
    taken.swap(calls);
    return taken;
}

RecordingHost& recordingHost()
{
    if (host == nullptr) {
        resetRecordingHost();
    }
    return *host;
}

void resetRecordingHost()
{
    // Destroys the previous host, so references from recordingHost() and table pointers from the
    // lookup become invalid and must be fetched again.
    ownedHost = std::make_unique<RecordingHost>();
    host = ownedHost.get();
    host->inputFuncs = NodeInputFuncs{recordCreateInput, recordDestroyInput, recordEvaluateInput,
                                      recordIsInputConnected};
    host->outputFuncs = NodeOutputFuncs{recordCreateOutput, recordDestroyOutput, recordSetOutputValue};
}

void* recordingGlobalLookup(const char* name, int32_t use)
{
    RecordingHost& h = recordingHost();
    // Logged before the name is matched, so lookups that end in null are recorded too.
    h.record(std::string("global(\"") + name + "\", " + std::to_string(use) + ")");
    if (std::strcmp(name, kNodeOutputFuncsName) == 0 && h.servesOutputTable) {
        return &h.outputFuncs;
    }
    if (std::strcmp(name, kNodeInputFuncsName) == 0 && h.servesInputTable) {
        return &h.inputFuncs;
    }
    return nullptr;
}

void evaluateThrough(void (*evaluate)(NodeInstance, NodeAccess, OutputHandle, OutputValueHandle),
                     NodeInstance instance, const HostSample& sample, OutputHandle output,
                     HostOutputSlot& slot)
{
    // The cast drops const only to fit the handle type; recordEvaluateInput reads the sample
    // through a pointer to const.
    evaluate(instance, reinterpret_cast<NodeAccess>(const_cast<HostSample*>(&sample)), output,
             reinterpret_cast<OutputValueHandle>(&slot));
}
