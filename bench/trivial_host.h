// The cheapest host the node can run against: inputs read straight from a
// sample, the output written to a slot. Shows what evaluation itself costs.
#pragma once

#include "host_interface.h"
#include "vector.h"

struct TrivialSample {
    Vector position;
    double power;
    double iterations;
};

// Installs the trivial tables into the node and creates one instance whose
// N and Iterations are connected.
NodeInstance createTrivialHostInstance();
void destroyTrivialHostInstance(NodeInstance instance);

inline NodeAccess accessFor(const TrivialSample& sample)
{
    return reinterpret_cast<NodeAccess>(const_cast<TrivialSample*>(&sample));
}
inline OutputValueHandle slotFor(double& slot)
{
    return reinterpret_cast<OutputValueHandle>(&slot);
}
OutputHandle trivialDistanceOutput();
