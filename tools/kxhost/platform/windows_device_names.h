// The names Windows keeps for devices in every folder: "CON", "NUL",
// "COM1", also with an extension ("aux.p", "nul.png") and with trailing
// blanks or dots. Opening one opens the device, not a file of that name.
// Plain string work, so that it is the same (and tested) on every build.
#pragma once

#include <string>

// Whether `fileName` (a name without its folder) names a device; its
// upper-case name in `device` ("AUX" for "aux.p").
bool isWindowsDeviceName(const std::string& fileName, std::string& device);

// The name after the last / or \ of a Windows path.
std::string windowsFileNameOf(const std::string& path);
