// What kxhost reads of `_mod_descrip` before it lets a command use the
// module in its own process: that every pointer the host follows points
// into the loaded image (code pointers into its code), that each name ends
// inside it, and that the record is as large as a record. A plug-in file
// can put any value in those fields; followed blindly, a wrong one crashes
// the reader, not the plug-in. Meant to run in a child process first, so
// that even a fault this misses costs only the child.
#pragma once

#include <string>

#include "module_file.h"

// Null pointers pass (the commands and checks say which one is null);
// anything else that is wrong fails with a one-line reason in `error`.
bool probeModuleRecord(const ModuleFile& module, std::string& error);
