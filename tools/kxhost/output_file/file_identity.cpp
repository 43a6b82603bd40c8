#include "file_identity.h"

#if defined(_WIN32)
#include <windows.h>
#include "utf8_files.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

bool identifyHandle(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe or a console has no file index to compare.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity)
{
    // No access asked for: a file open elsewhere, or one the user may not
    // read, still has an identity.
    HANDLE handle = CreateFileW(widenUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identifyHandle(handle, identity);
    CloseHandle(handle);
    return known;
}

bool operator==(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

} // namespace

bool isSameFile(const std::string& a, const std::string& b)
{
    FileIdentity first, second;
    return identifyPath(a, first) && identifyPath(b, second) && first == second;
}

bool standardStreamIsFile(StandardStream stream, const std::string& path)
{
    FileIdentity first, second;
    const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return identifyHandle(handle, first) && identifyPath(path, second) && first == second;
}

#else

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool standardStreamIsFile(StandardStream stream, const std::string& path)
{
    struct stat first, second;
    const int descriptor = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    return fstat(descriptor, &first) == 0 && stat(path.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

#endif
