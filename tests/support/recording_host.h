// A stand-in for the host's node tables that records every call the module
// makes into them, in order, as readable lines, so that a test can compare
// the whole sequence in one assertion.
//
// The sample and the output slot travel in the handles themselves: the
// NodeAccess of an evaluation points at a HostSample, the OutputValueHandle
// at a HostOutputSlot. That keeps evaluation free of shared state, so many
// threads can evaluate at once with recording switched off.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host_interface.h"

// The input values the host delivers for one sample.
struct HostSample {
    double position[3] = {0.0, 0.0, 0.0};
    double power = 0.0;
    double iterations = 0.0;
};

// Receives an output value; counts how often it was set.
struct HostOutputSlot {
    double value = 0.0;
    std::atomic<int> setCount{0};
};

// Handle values the double hands out at creation.
NodeId fakeNodeId();
InputHandle fakePositionInput();
InputHandle fakePowerInput();
InputHandle fakeIterationsInput();
OutputHandle fakeDistanceOutput();
OutputHandle fakeOtherOutput();

struct RecordingHost {
    NodeInputFuncs inputFuncs{};
    NodeOutputFuncs outputFuncs{};

    // What the global lookup serves.
    bool servesOutputTable = true;
    bool servesInputTable = true;

    // Connection states reported by isInputConnected.
    bool positionConnected = true;
    bool powerConnected = false;
    bool iterationsConnected = false;

    // Port names for which creation hands back a null handle.
    std::vector<std::string> nullHandleFor;

    // Event functions passed to createInput, in call order, while recording.
    std::vector<InputEventFunc> inputEventFuncs;

    bool recording = true;
    std::mutex mutex;
    std::vector<std::string> calls;

    std::vector<std::string> takeCalls();
    void record(std::string line);
};

// The one host double of a test program; reset() restores every default.
RecordingHost& recordingHost();
void resetRecordingHost();

// The global lookup handed to activation.
void* recordingGlobalLookup(const char* name, int32_t use);

// Evaluates `output` of `instance` through `evaluate` with `sample`, and
// returns what was handed back (slot.setCount tells whether anything was).
void evaluateThrough(void (*evaluate)(NodeInstance, NodeAccess, OutputHandle, OutputValueHandle),
                     NodeInstance instance, const HostSample& sample, OutputHandle output,
                     HostOutputSlot& slot);

// A readable name for a handle value ("Position", "null", or hex).
std::string describeHandle(const void* handle);
