// Opening a plug-in file the way the host does: as a dynamic library loaded
// by path, from which the one data symbol `_mod_descrip` is read. Nothing of
// the plug-in is linked in.
#pragma once

#include <string>

#include "host_interface.h"

struct ModuleFile {
    void* library = nullptr;               // dlopen / LoadLibrary handle
    const ModuleRecord* record = nullptr;  // `_mod_descrip` inside it
};

// Loads `path` and finds `_mod_descrip`. On failure returns false, leaves
// nothing loaded, and puts a one-line reason (without the path) in `error`.
bool openModuleFile(const std::string& path, ModuleFile& module, std::string& error);

// Unloads the library; the record and everything reached through it become
// invalid.
void closeModuleFile(ModuleFile& module);

// Looks a server up in the record's table by class and name; null if absent.
const ServerEntry* findServer(const ModuleRecord& record, const char* className, const char* serverName);
