// A plug-in file loaded and brought up the way the host does it: load the
// library, read `_mod_descrip`, call startup, find the "NodeHandler" server
// "KX Zuzevidovi", activate it with version 4 and the stand-in host's global
// lookup. Calls into the module go through traced_calls.h so that --trace
// shows them.
#pragma once

#include <string>

#include "host_interface.h"
#include "module_file.h"
#include "stand_in_host.h"

struct PluginSession {
    ModuleFile file;
    const ServerEntry* server = nullptr;
    InstanceOpsRecord ops{};
    NodeHandlerRecord handler{};
};

// The words for a record whose startup pointer is null: kxhost does not
// make that call.
constexpr char kNullStartup[] = "startup (offset 16 of _mod_descrip) is null";

// Every step up to and including a successful activation. On failure,
// `error` names the problem in one line (without the path) and nothing
// stays loaded.
bool openPluginSession(const std::string& path, PluginSession& session, std::string& error);

// Loads the file and checks the record's magic and server table, without
// starting it: the first half of openPluginSession.
bool loadPluginFile(const std::string& path, PluginSession& session, std::string& error);

// Calls shutdown and unloads. Does nothing to a session that is not
// loaded (one whose opening failed, or one already closed).
void closePluginSession(PluginSession& session);

// Closes `session` when the scope ends, whichever way it is left.
class SessionCloser {
public:
    explicit SessionCloser(PluginSession& session) : session_(session) {}
    ~SessionCloser() { closePluginSession(session_); }
    SessionCloser(const SessionCloser&) = delete;
    SessionCloser& operator=(const SessionCloser&) = delete;

private:
    PluginSession& session_;
};

// What is wrong when an evaluation set Distance `count` times, not once:
// "the module never set Distance" or "the module set Distance 2 times
// instead of once". Every command judges an evaluation this way.
std::string describeWrongSetCount(int count);

// The "Distance" output handle the host created for `instance` (the last
// output created for `node`), or null.
OutputHandle distanceOutputOf(NodeId node);
