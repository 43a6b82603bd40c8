// The calls the node makes into the host's tables, as the stand-in host
// records them: the expected sequences of creation, destruction and
// evaluation, for handles named as the reader's host names them ("node"
// and "Position" with fixed handles, "node#1" and "Position#1" with ports).
#pragma once

#include <string>
#include <vector>

#include "node_contract.h"

namespace node_contract {

struct PortNames {
    std::string position, power, iterations, distance;
};

// Creation: the three inputs, then the output, all on `node`, the inputs
// with the node's input-event function.
inline std::vector<std::string> creationCalls(const std::string& node)
{
    return {
        "createInput(" + node + ", 3, \"" + kPositionPort + "\", event)",
        "createInput(" + node + ", 2, \"" + kPowerPort + "\", event)",
        "createInput(" + node + ", 2, \"" + kIterationsPort + "\", event)",
        "createOutput(" + node + ", 2, \"" + kDistancePort + "\")",
    };
}

// Destruction: the ports in the order of their creation.
inline std::vector<std::string> destructionCalls(const PortNames& ports)
{
    return {
        "destroyInput(" + ports.position + ")",
        "destroyInput(" + ports.power + ")",
        "destroyInput(" + ports.iterations + ")",
        "destroyOutput(" + ports.distance + ")",
    };
}

// Evaluation of Distance: Iterations tested (and read when connected),
// then N likewise, then Position read whatever its connection, then the
// value handed over once (`value` as %.17g).
inline std::vector<std::string> evaluationCalls(const PortNames& ports, bool iterationsConnected, bool powerConnected,
                                                const std::string& value)
{
    std::vector<std::string> calls = {"isInputConnected(" + ports.iterations + ")"};
    if (iterationsConnected) calls.push_back("evaluateInput(" + ports.iterations + ")");
    calls.push_back("isInputConnected(" + ports.power + ")");
    if (powerConnected) calls.push_back("evaluateInput(" + ports.power + ")");
    calls.push_back("evaluateInput(" + ports.position + ")");
    calls.push_back("setOutputValue(" + value + ")");
    return calls;
}

}  // namespace node_contract
