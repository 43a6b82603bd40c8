// The host double of the project: the host's side of the contract (the
// global lookup, the node tables "NodeInputFuncs 5" and "NodeOutputFuncs 4",
// and the ports they create), on the host interface header alone. kxhost plays
// the host with it; the node and module tests drive the plug-in's code
// against it. When asked to, it records every call the module makes, as
// readable lines that a check or test compares in one go, and prints it
// (--trace).
//
// Two ways to name the handles it hands out (HandleMode):
//   ports         every created port is an object of its own, named
//                 "Position#1", "N#2", ... in traces, and each input keeps
//                 the connection state it was created with, so that nodes
//                 created in different states keep theirs (kxhost);
//   fixed handles each port name has one fixed handle value, named
//                 "Position", "N", ... and the node "node", and an input is
//                 as connected as the host's flag says when asked (tests,
//                 which compare handles and calls against constants and set
//                 the flags between evaluations).
//
// A sample travels in the NodeAccess handle (a HostSample*), the output
// value in the OutputValueHandle (a HostOutputSlot*), so evaluation touches
// no shared state while recording and tracing are off: any number of
// threads may evaluate at once.
//
// bench/ has a second host of its own, on purpose: a trivial one with
// constant handles and no bookkeeping at all, so that the benchmarks time
// the node's evaluation and not this double's handle lookups and checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_interface.h"
#include "trace_format.h"

struct HostSample {
    double position[3] = {0.0, 0.0, 0.0};
    double power = 0.0;
    double iterations = 0.0;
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

struct HostOutputSlot {
    double value = 0.0;
    std::atomic<int> setCount{0};
};

enum class PortKind { Position, Power, Iterations, Other };

// A port the host created for a node (ports mode). Its address is the handle.
struct HostPort {
    int number;  // 1, 2, ... in creation order, for traces
    bool isInput;
    NodeId node;
    std::string name;
    PortKind kind;
    bool connected;  // inputs only: the host's flag for its kind at creation
    bool destroyed;
};

struct StandInHost {
    NodeInputFuncs inputFuncs{};
    NodeOutputFuncs outputFuncs{};

    // Which tables the global lookup serves.
    bool servesOutputTable = true;
    bool servesInputTable = true;

    // Whether an input of each kind is connected; how a mode reads them is
    // said above. "Position" is connected unless positionConnected says
    // otherwise.
    bool positionConnected = true;
    bool powerConnected = false;
    bool iterationsConnected = false;
    // The flag of an input's kind; an input of another name is never
    // connected.
    bool connectedFor(PortKind kind) const;

    // Port names for which creation hands back a null handle.
    std::vector<std::string> nullHandleFor;

    bool recording = false;  // keep calls in `calls`: as the reset chose, until a caller switches it
    bool tracing = false;    // print calls to standard output

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<HostPort>> ports;
    std::vector<InputEventFunc> inputEventFuncs;  // passed to createInput, while recording

    // Whether calls are being recorded or printed. Callers test it before
    // building a line, so that evaluation costs no string work otherwise.
    bool recordingOrTracing() const { return recording || tracing; }
    // Records and/or prints one call line.
    void note(const std::string& line);
    std::vector<std::string> takeCalls();
};

enum class HandleMode { Ports, Fixed };
enum class Recording { Off, On };

// The one host of this process; resetStandInHost() restores all defaults
// (existing ports are kept alive so stale handles stay readable), names
// handles as `mode` says, records calls or not as `recording` says, and
// keeps tracing as it was.
StandInHost& standInHost();
void resetStandInHost(HandleMode mode = HandleMode::Ports, Recording recording = Recording::Off);

// The fixed handles, and a node id for them.
NodeId fixedNodeId();
InputHandle fixedPositionInput();
InputHandle fixedPowerInput();
InputHandle fixedIterationsInput();
OutputHandle fixedDistanceOutput();
OutputHandle fixedOtherOutput();

// The HostGlobalFunc given to activation.
void* standInGlobalLookup(const char* name, int32_t use);

// The node id of the n-th node, n from 1 to kStandInNodeCount: the address
// of a byte of the host's own, so that a trace tells it from a port.
constexpr int kStandInNodeCount = 64;
NodeId standInNodeId(int n);

// "Position#1", "null", "node#2" or hex: how traces name a handle.
std::string describeHostHandle(const void* handle);

// Prints a host-to-module call when tracing.
void traceModuleCall(const std::string& line);

// Where trace lines go: standard output unless set (a check child sends
// them to kxhost on a channel of its own). Names that came from the module
// are quoted and escaped in them, so that each call is one line.
void setTraceOutput(std::FILE* stream);
std::FILE* traceOutput();

inline NodeAccess accessOf(const HostSample& sample)
{
    return reinterpret_cast<NodeAccess>(const_cast<HostSample*>(&sample));
}
inline OutputValueHandle valueHandleOf(HostOutputSlot& slot)
{
    return reinterpret_cast<OutputValueHandle>(&slot);
}

// Evaluates `output` of `instance` through `evaluate` with `sample`; what
// was handed back is in `slot` (slot.setCount tells whether anything was).
inline void evaluateThrough(void (*evaluate)(NodeInstance, NodeAccess, OutputHandle, OutputValueHandle),
                            NodeInstance instance, const HostSample& sample, OutputHandle output, HostOutputSlot& slot)
{
    evaluate(instance, accessOf(sample), output, valueHandleOf(slot));
}
