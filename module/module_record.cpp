#include "module_record.h"

#include <cstdint>

#include "activate_node_handler.h"

// All of this is constant-initialised static data: it is complete in the
// file image before the host reads it, and no code of ours runs at load.
const ServerEntry moduleServers[2] = {
    {kNodeHandlerClassName, kServerName, activateNodeHandler, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

extern "C" const ModuleRecord _mod_descrip = {
    KX_MODULE_MAGIC, KX_MODULE_REVISION, KX_MODULE_VARIANT, 0u, moduleStartup, moduleShutdown, moduleServers,
};

void* moduleStartup(void)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(4));
}

void moduleShutdown(void) {}
