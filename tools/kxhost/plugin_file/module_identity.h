// Which build a plug-in file comes from, read from the file as data,
// without loading it: the record the build writes into every plug-in file
// (module/identity_note.c.in), the ELF note "KX" type 1 in a Linux file,
// the section .kxid in a Windows file. A file from elsewhere may hold
// anything there, so every field is bounded and checked, and a file without
// the record (an older build, another plug-in) is no error.
#pragma once

#include <string>

#include "module_file_layout.h"

struct ModuleIdentity {
    bool present = false;  // false: the file holds no identity record
    std::string version;   // "0.2.0"
    std::string commit;    // the short commit hash, or "unknown"
    std::string build;     // "release", or "not a release build: " and why
};

// Reads the record from a file whose layout checkModuleFileLayout passed.
// False, with a one-line reason in `error`, only where the file cannot be
// read or holds a damaged record; a file without one gives `present` false.
bool readModuleIdentity(const ModuleFileReader& file, ModuleIdentity& identity, std::string& error);

// The same from bytes in memory, and from a path (opened for reading only).
bool readModuleIdentity(const uint8_t* bytes, std::size_t size, ModuleIdentity& identity, std::string& error);
bool readModuleIdentityFromPath(const std::string& path, ModuleIdentity& identity, std::string& error);
