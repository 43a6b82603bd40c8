/*
 * Splits a path at its last separator and joins the folder to a derived name for a neighbouring
 * file. The name itself comes from temporaryFileName(), which needs a limit: nameLimitBeside()
 * supplies the folder's own.
 */
#include "path_beside.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "output_policy.h"

namespace {

std::size_t lastSeparator(const std::string& path)
{
#if defined(_WIN32)
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

}  // namespace

std::string folderOf(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    // For "/a.png" a cut at 0 would leave an empty string, which names no folder to stat or
    // pathconf.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathBeside(const std::string& path, const std::string& suffix, std::size_t nameLimit)
{
#if defined(_WIN32)
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    return folderOf(path) + separator + temporaryFileName(nameOf(path), suffix, nameLimit);
}

std::size_t nameLimitBeside(const std::string& path)
{
#if defined(_WIN32)
    (void)path;
    return 255;
#else
    const long limit = pathconf(folderOf(path).c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both when there is no limit and when it fails, as for a missing folder;
    // both end as 255.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
#endif
}

#if defined(_WIN32)
std::string uniqueSuffix(const std::string& tag)
{
    static unsigned counter = 0;
    return tag + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}
#endif
