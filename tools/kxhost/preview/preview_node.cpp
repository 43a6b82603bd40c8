#include "preview_node.h"

#include "traced_calls.h"

bool createPreviewNode(const PluginSession& session, PreviewNode& node)
{
    standInHost().powerConnected = true;
    standInHost().iterationsConnected = true;
    node.session = &session;
    node.instance = callCreate(session, standInNodeId(1));
    node.distance = distanceOutputOf(standInNodeId(1));
    return node.instance != nullptr;
}

void destroyPreviewNode(PreviewNode& node)
{
    if (node.instance != nullptr) {
        callDestroy(*node.session, node.instance);
    }
    node.instance = nullptr;
}

double evaluatePreviewNode(void* context, const Vector& point, double power, double iterations)
{
    PreviewNode* node = static_cast<PreviewNode*>(context);
    // Sample and slot are locals, so concurrent calls share only the node.
    HostSample sample;
    sample.position[0] = point.x;
    sample.position[1] = point.y;
    sample.position[2] = point.z;
    sample.power = power;
    sample.iterations = iterations;
    HostOutputSlot slot;
    node->session->handler.evaluate(node->instance, accessOf(sample), node->distance, valueHandleOf(slot));
    const int count = slot.setCount.load(std::memory_order_relaxed);
    if (count != 1) {
        int none = -1;
        // Succeeds only while the field is still -1: after counts of 0 and then 2, it keeps 0.
        node->wrongSetCount.compare_exchange_strong(none, count);
        if (node->stopRender != nullptr) node->stopRender->store(true);
    }
    return slot.value;
}
