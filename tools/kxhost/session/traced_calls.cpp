#include "traced_calls.h"

namespace {

bool tracing()
{
    return standInHost().tracing;
}

}  // namespace

void* callStartup(const PluginSession& session)
{
    // Traced only afterwards, since the line carries the result.
    void* value = session.file.record->startup();
    if (tracing()) {
        traceModuleCall("startup() = " + describePointer(value));
    }
    return value;
}

void callShutdown(const PluginSession& session)
{
    // A module may leave shutdown null; then nothing is called and no line is printed.
    if (session.file.record->shutdown == nullptr) {
        return;
    }
    if (tracing()) {
        traceModuleCall("shutdown()");
    }
    session.file.record->shutdown();
}

int32_t callActivate(const PluginSession& session, int32_t version, HostGlobalFunc global, NodeHandlerRecord* handler,
                     void* serverData)
{
    if (tracing()) {
        traceModuleCall("activate(" + std::to_string(version) + ", " + (global ? "global" : "null") + ", " +
                        describePointer(handler) + ", " + describePointer(serverData) + ")");
    }
    const int32_t result = session.server->activate(version, global, handler, serverData);
    // Host calls the module makes during activation are traced between the two lines.
    if (tracing()) {
        traceModuleCall("  activate returned " + std::to_string(result));
    }
    return result;
}

NodeInstance callCreate(const PluginSession& session, NodeId node)
{
    if (tracing()) {
        traceModuleCall("create(null, " + describeHostHandle(node) + ")");
    }
    NodeInstance instance = session.ops.create(nullptr, node);
    if (tracing()) {
        traceModuleCall("  create returned " + describePointer(instance));
    }
    return instance;
}

void callDestroy(const PluginSession& session, NodeInstance instance)
{
    if (tracing()) {
        traceModuleCall("destroy(" + describePointer(instance) + ")");
    }
    session.ops.destroy(instance);
}

void callEvaluate(const PluginSession& session, NodeInstance instance, const HostSample& sample, OutputHandle output,
                  HostOutputSlot& slot)
{
    if (tracing()) {
        traceModuleCall("evaluate(" + describePointer(instance) + ", sample(" + formatExactly(sample.position[0]) +
                        ", " + formatExactly(sample.position[1]) + ", " + formatExactly(sample.position[2]) + "; N " +
                        formatExactly(sample.power) + ", Iterations " + formatExactly(sample.iterations) + "), " +
                        describeHostHandle(output) + ", slot)");
    }
    // The result comes back through the slot: the module hands both opaque handles to the host's
    // functions, which cast them back to the sample and the slot.
    session.handler.evaluate(instance, accessOf(sample), output, valueHandleOf(slot));
}
