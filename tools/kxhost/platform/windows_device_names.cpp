/*
 * Reduces a file name to its upper-case base and compares that with the reserved names, by string
 * work alone and without asking the system.
 */
#include "windows_device_names.h"

bool isWindowsDeviceName(const std::string& fileName, std::string& device)
{
    // Cutting at the first dot makes "nul.tar.gz" into "nul"; the loop below then trims blanks, so
    // "nul .png" matches too.
    std::string base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    // Only ASCII letters change, whatever the locale, so bytes of UTF-8 characters stay as they
    // are.
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* known : kDevices) {
        if (base == known) {
            device = base;
            return true;
        }
    }
    // COM1 to COM9 and LPT1 to LPT9 (COM0 and LPT0 are ordinary names).
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
        base[3] <= '9') {
        device = base;
        return true;
    }
    return false;
}

std::string windowsFileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
