// The plug-in file's build beside kxhost's own, as validate reports it: a
// user who mixes files from two downloads sees that they differ, and a
// report names the commit of the plug-in that was checked.
#pragma once

#include <string>

#include "module_identity.h"

// The plug-in names the version and commit kxhost was built from (a commit
// that is "unknown" matches nothing).
bool sameBuildAsKxhost(const ModuleIdentity& plugin);

// "plug-in 0.2.0 commit 1a2b3c4 (release)", with ", another build than
// kxhost's" where it is not kxhost's build.
std::string pluginLine(const ModuleIdentity& plugin);
