// Activation of the "KX Zuzevidovi" node server.
#pragma once

#include "host_interface.h"

// ServerEntry::activate for the node server. In this order: refuses any
// version but 4 (1, nothing touched); keeps `global`; fetches
// "NodeOutputFuncs 4" then "NodeInputFuncs 5", keeping each result, null
// included (2 at the first null, records untouched); installs the node's
// operations into the NodeHandlerRecord `local` points to (0).
// `serverData` is not read.
int32_t activateNodeHandler(int32_t version, HostGlobalFunc global, void* local, void* serverData);

// The HostGlobalFunc of the latest activation that passed the version test.
// Only activation reads it.
extern HostGlobalFunc hostGlobalLookup;
