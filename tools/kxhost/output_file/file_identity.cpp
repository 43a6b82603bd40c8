#include "file_identity.h"

#if defined(_WIN32)
#include <cstring>

#include <windows.h>
#include "utf8_files.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

struct FileIdentity {
    unsigned long long volume = 0;  // 0: not known
    unsigned char index[16] = {};
};

bool identifyHandle(HANDLE handle, FileIdentity& identity)
{
    // A pipe or a console has no file index to compare.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        identity.volume = id.VolumeSerialNumber;
        std::memcpy(identity.index, id.FileId.Identifier, sizeof identity.index);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    identity.volume = info.dwVolumeSerialNumber;
    std::memcpy(identity.index, &info.nFileIndexLow, sizeof info.nFileIndexLow);
    std::memcpy(identity.index + 4, &info.nFileIndexHigh, sizeof info.nFileIndexHigh);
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

// Wine gives a standard stream inherited from the Unix side its file index
// but no volume (0): that stream matches on the index alone.
bool operator==(const FileIdentity& a, const FileIdentity& b)
{
    return (a.volume == b.volume || a.volume == 0 || b.volume == 0) &&
           std::memcmp(a.index, b.index, sizeof a.index) == 0;
}

}  // namespace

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
