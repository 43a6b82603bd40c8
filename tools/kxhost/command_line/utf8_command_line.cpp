/*
 * Splits the Windows command line and converts each word to UTF-8.
 */
#include "utf8_command_line.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include "utf8_files.h"

std::vector<std::string> utf8CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    // Starts at 1 because word 0 is the program name.
    for (int i = 1; i < count; ++i) arguments.push_back(narrowToUtf8(words[i]));
    LocalFree(words);
    return arguments;
}

#endif
