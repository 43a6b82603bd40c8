// Paths are UTF-8 strings everywhere inside kxhost. On Windows they are
// turned into UTF-16 at the one place a file or library is opened, so that
// names outside the ANSI code page (田中.p, ✓.png) work; elsewhere they go
// to the system as they are.
#pragma once

#include <cstdio>
#include <string>

// fopen of a UTF-8 path.
std::FILE* openUtf8File(const std::string& path, const char* mode);

#if defined(_WIN32)
std::wstring widenUtf8(const std::string& text);
std::string narrowToUtf8(const wchar_t* text);
#endif
