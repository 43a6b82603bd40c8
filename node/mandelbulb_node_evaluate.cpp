// Evaluation of "Distance": the inputs in the order the host sees them,
// the estimate, and the value handed back.
#include "distance_for_host.h"
#include "input_conditioning.h"
#include "mandelbulb_distance.h"
#include "mandelbulb_node.h"
#include "node_host_tables.h"

void evaluateMandelbulbNode(NodeInstance instance, NodeAccess access, OutputHandle output, OutputValueHandle value)
{
    const MandelbulbNode* record = static_cast<const MandelbulbNode*>(instance);
    if (output != record->distanceOutput) {
        return;
    }
    const NodeInputFuncs* inputs = nodeInputFuncs;
    const NodeOutputFuncs* outputs = nodeOutputFuncs;
    // A later activation that failed leaves a table null under existing
    // instances: hand nothing back rather than call through it.
    if (inputs == nullptr || outputs == nullptr) {
        return;
    }

    // The host sees Iterations, then N, then Position; keep that order.
    int32_t limit = kDefaultIterationLimit;
    if (inputs->isInputConnected(record->iterationsInput) != 0) {
        double iterations = 0.0;
        inputs->evaluateInput(record->iterationsInput, access, &iterations);
        limit = iterationLimitFromInput(iterations);
    }

    double power = kDefaultPower;
    if (inputs->isInputConnected(record->powerInput) != 0) {
        double n = 0.0;
        inputs->evaluateInput(record->powerInput, access, &n);
        power = powerFromInput(n);
    }

    double position[3] = {0.0, 0.0, 0.0};
    inputs->evaluateInput(record->positionInput, access, position);
    const Vector point{position[0], position[1], position[2]};

    const double distance = distanceForHost(mandelbulbDistance(point, power, limit));
    outputs->setOutputValue(value, &distance);
}
