// The "KX Zuzevidovi" distance node: its per-instance record and the five
// operations that activation installs into the host's records.
#pragma once

#include "host_interface.h"

// One per node in the host's network. Written once by createMandelbulbNode,
// before the host sees it, and read-only afterwards, which is what lets any
// number of evaluations share it without locks. Every field is a host handle
// stored exactly as the host returned it.
struct MandelbulbNode {
    NodeId node;                  // the node passed to create
    OutputHandle distanceOutput;  // "Distance"
    InputHandle positionInput;    // "Position"
    InputHandle powerInput;       // "N"
    InputHandle iterationsInput;  // "Iterations"
};

// Port names, as the user sees them in the node editor.
constexpr char kPositionPort[] = "Position";
constexpr char kPowerPort[] = "N";
constexpr char kIterationsPort[] = "Iterations";
constexpr char kDistancePort[] = "Distance";

// InstanceOpsRecord::create. Allocates the record and registers, in this
// order, "Position", "N", "Iterations" and "Distance". Null when the heap is
// exhausted, with no host call made.
NodeInstance createMandelbulbNode(void* hostValue, NodeId node);

// InstanceOpsRecord::destroy. Removes the four ports in creation order and
// frees the record.
void destroyMandelbulbNode(NodeInstance instance);

// NodeHandlerRecord::evaluate. For the instance's "Distance" output, reads
// Iterations, N and Position and hands back the distance estimate (10000
// where it is not finite); for any other output does nothing at all.
void evaluateMandelbulbNode(NodeInstance instance, NodeAccess access, OutputHandle output, OutputValueHandle value);

// InstanceOpsRecord::thirdOperation: reads nothing, returns null.
const char* returnNoError(void);

// The input-event function given with each input: reads nothing, returns 0.
int32_t ignoreInputEvent(void);
