// The temporary file a command writes its output into (preview's image,
// mesh's mesh) until the file is whole: when kxhost is interrupted or
// terminated meanwhile (Ctrl-C, SIGTERM, SIGHUP, closing the console), the
// file goes with it and the earlier file of that name stays as it was.
// The handler uses only async-signal-safe calls; the path is set from the
// command's thread.
#pragma once

#include <string>

// The file to remove; empty: none.
void setFileToRemoveOnExit(const std::string& path);
