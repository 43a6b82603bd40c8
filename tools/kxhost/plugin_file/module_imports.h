// The libraries a PE file (a Windows plug-in) imports, read from its import
// directory: when the loader says only "module not found", kxhost looks for
// each of them to name the one that is missing. Only the headers, the
// section table and the import directory are read.
#pragma once

#include <string>
#include <vector>

#include "module_file_layout.h"

// The names in the import directory's order ("KERNEL32.dll", "dep.dll");
// false when the file is no PE file or its import directory cannot be read.
// A file that imports nothing gives true and no names.
bool listImportedLibraries(const ModuleFileReader& file, std::vector<std::string>& names);
