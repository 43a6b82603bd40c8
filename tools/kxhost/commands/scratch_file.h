// Scratch space for a file being assembled: an empty file beside the
// output (on the same file system, which must hold the result anyway, and
// not in a temporary folder that may live in memory), open for reading and
// writing, that no one else can open and that the system removes when it
// is closed or kxhost ends in any way, a crash included.
#pragma once

#include <cstdio>
#include <string>

// Beside `path` (named after it while it has a name at all). null with the
// system's reason in `error` when it cannot be made.
std::FILE* createScratchFile(const std::string& path, std::string& error);
