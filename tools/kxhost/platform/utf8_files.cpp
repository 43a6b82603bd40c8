/*
 * Opens files by UTF-8 path, going through UTF-16 on Windows, where each conversion calls the
 * system twice: once to measure, once to fill.
 */
#include "utf8_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)

std::wstring widenUtf8(const std::string& text)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string narrowToUtf8(const wchar_t* text)
{
    // With -1 as the input length the count includes the terminating NUL: "ab" gives 3, an empty
    // text 1, a failure 0.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.pop_back();  // the terminating NUL
    return narrow;
}

std::FILE* openUtf8File(const std::string& path, const char* mode)
{
    return _wfopen(widenUtf8(path).c_str(), widenUtf8(mode).c_str());
}

#else

std::FILE* openUtf8File(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

#endif
