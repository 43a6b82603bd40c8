// The calls into a session's module, each shown on the trace (the stand-in
// host's trace output) when tracing is on, with its arguments and what it
// returned, as --trace prints them.
#pragma once

#include <cstdint>

#include "plugin_session.h"

void* callStartup(const PluginSession& session);
void callShutdown(const PluginSession& session);
int32_t callActivate(const PluginSession& session, int32_t version, HostGlobalFunc global, NodeHandlerRecord* handler,
                     void* serverData);
NodeInstance callCreate(const PluginSession& session, NodeId node);
void callDestroy(const PluginSession& session, NodeInstance instance);
void callEvaluate(const PluginSession& session, NodeInstance instance, const HostSample& sample, OutputHandle output,
                  HostOutputSlot& slot);
