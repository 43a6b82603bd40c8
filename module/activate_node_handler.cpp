#include "activate_node_handler.h"

#include "mandelbulb_node.h"
#include "node_host_tables.h"

HostGlobalFunc hostGlobalLookup = nullptr;

int32_t activateNodeHandler(int32_t version, HostGlobalFunc global, void* local, void* /*serverData*/)
{
    if (version != KX_NODE_HANDLER_VERSION) {
        return kActivateBadVersion;
    }
    hostGlobalLookup = global;

    // The results are stored even when null, so that the node operations
    // never run on tables left over from an earlier host.
    nodeOutputFuncs = static_cast<const NodeOutputFuncs*>(hostGlobalLookup(kNodeOutputFuncsName, 0));
    if (nodeOutputFuncs == nullptr) {
        return kActivateTableMissing;
    }
    nodeInputFuncs = static_cast<const NodeInputFuncs*>(hostGlobalLookup(kNodeInputFuncsName, 0));
    if (nodeInputFuncs == nullptr) {
        return kActivateTableMissing;
    }

    NodeHandlerRecord* handler = static_cast<NodeHandlerRecord*>(local);
    InstanceOpsRecord* ops = handler->instanceOps;
    ops->create = createMandelbulbNode;
    ops->destroy = destroyMandelbulbNode;
    ops->thirdOperation = returnNoError;
    handler->evaluate = evaluateMandelbulbNode;
    return kActivateDone;
}
