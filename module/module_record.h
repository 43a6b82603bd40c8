// What the host reads from the library file: `_mod_descrip`, the module
// record, and through it startup, shutdown and the server table.
#pragma once

#include "host_interface.h"
#include "module_export.h"

extern "C" {
KX_EXPORT extern const ModuleRecord _mod_descrip;
}

// The server table: "KX Zuzevidovi" of class "NodeHandler", then the entry
// of four nulls that ends it.
extern const ServerEntry moduleServers[2];

// The node server's name, as the user sees it in the Add Node menu.
constexpr char kServerName[] = "KX Zuzevidovi";

// ModuleRecord::startup: returns the pointer-sized value 4, nothing else.
void* moduleStartup(void);

// ModuleRecord::shutdown: nothing to release; the table pointers stay as
// activation left them until the library is unloaded.
void moduleShutdown(void);
