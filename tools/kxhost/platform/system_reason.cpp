#include "system_reason.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

std::string describeErrno(int error)
{
    const char* text = std::strerror(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

#if defined(_WIN32)
std::string describeLastWindowsError()
{
    char text[512] = {0};
    const DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.')) {
        text[--length] = '\0';
    }
    std::string message = length > 0 ? std::string(text) : "error " + std::to_string(code);
    // Inserts are left out on purpose (their arguments are unknown here);
    // what stood for the file is said as "the file".
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at)) {
        message.replace(at, 2, "the file");
    }
    return message;
}
#endif
