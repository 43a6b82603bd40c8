/*
 * Takes a plug-in from a file on disk to an activated node handler, and back down again. Loading
 * checks the module's record and finds its server; opening then runs startup and activation and
 * checks the function pointers these left behind. How a failure is undone depends on whether
 * startup has run: before it the file is just closed, after it shutdown is called first.
 */
#include "plugin_session.h"

#include <cinttypes>
#include <cstdio>

#include "module_contract.h"
#include "node_contract.h"
#include "traced_calls.h"

bool loadPluginFile(const std::string& path, PluginSession& session, std::string& error)
{
    session = PluginSession{};
    if (!openModuleFile(path, session.file, error)) {
        return false;
    }
    const ModuleRecord& record = *session.file.record;
    if (record.magic != module_contract::kModuleMagic) {
        char text[96];
        std::snprintf(text, sizeof text, "wrong magic 0x%08" PRIx32 " in _mod_descrip (expected 0x%08" PRIx32 ")",
                      record.magic, module_contract::kModuleMagic);
        error = text;
        closeModuleFile(session.file);
        return false;
    }
    session.server = findServer(record, module_contract::kServerClassName, module_contract::kServerName);
    if (session.server == nullptr) {
        error = std::string("no \"") + module_contract::kServerClassName + "\" server \"" +
                module_contract::kServerName + "\" in the server table";
        closeModuleFile(session.file);
        return false;
    }
    if (session.server->activate == nullptr) {
        error = std::string("the activate function of the \"") + module_contract::kServerName + "\" server is null";
        closeModuleFile(session.file);
        return false;
    }
    return true;
}

bool openPluginSession(const std::string& path, PluginSession& session, std::string& error)
{
    if (!loadPluginFile(path, session, error)) {
        return false;
    }
    // Startup has not run here, so the file is closed directly; closePluginSession would call
    // shutdown.
    if (session.file.record->startup == nullptr) {
        error = kNullStartup;
        closeModuleFile(session.file);
        return false;
    }
    callStartup(session);
    // The handler points into this same session object, so an open session must stay where it is:
    // a copy's handler would still refer to the original's ops.
    session.handler.instanceOps = &session.ops;
    const int32_t result =
        callActivate(session, module_contract::kActivationVersion, standInGlobalLookup, &session.handler, nullptr);
    if (result != kActivateDone) {
        error = "activation refused (result " + std::to_string(result) + ")";
        closePluginSession(session);
        return false;
    }
    // Names the first null pointer in this order: with both create and evaluate null, the message
    // says create.
    const char* unset = session.ops.create == nullptr         ? "create"
                        : session.ops.destroy == nullptr      ? "destroy"
                        : session.handler.evaluate == nullptr ? "evaluate"
                                                              : nullptr;
    if (unset != nullptr) {
        error = std::string("activation succeeded but left ") + unset + " null";
        closePluginSession(session);
        return false;
    }
    return true;
}

void closePluginSession(PluginSession& session)
{
    if (session.file.record != nullptr) {
        // Shutdown is code inside the module, so it has to run before the file is closed.
        callShutdown(session);
    }
    closeModuleFile(session.file);
    // Clears the record pointer too, so a second close, such as a SessionCloser's after an
    // explicit one, skips shutdown.
    session = PluginSession{};
}

OutputHandle distanceOutputOf(NodeId node)
{
    StandInHost& host = standInHost();
    OutputHandle found = nullptr;
    // The loop runs on after a match, so of several live outputs with this name the last in the
    // list wins.
    for (const auto& port : host.ports) {
        if (!port->isInput && port->node == node && port->name == node_contract::kDistancePort && !port->destroyed) {
            found = reinterpret_cast<OutputHandle>(port.get());
        }
    }
    return found;
}
