#include "output_policy.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "file_identity.h"
#include "path_beside.h"
#include "system_reason.h"
#include "utf8_files.h"
#include "windows_device_names.h"

namespace {

bool refuse(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

bool refuseWithErrno(std::string& error, const std::string& what, int errorNumber)
{
    return refuse(error, what + " (" + describeErrno(errorNumber) + ")");
}

// What a name counts against the folder's limit: bytes on POSIX, UTF-16
// units on Windows.
std::size_t nameUnits(const std::string& name)
{
#if defined(_WIN32)
    std::size_t units = 0;
    for (unsigned char c : name) {
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        units += (c & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
#else
    return name.size();
#endif
}

#if !defined(_WIN32)

// Whether the user may write the path, as the user: root may write a file
// of mode 0444, an ordinary user may not.
bool mayWrite(const std::string& path, int& errorNumber)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    errorNumber = errno;
    return false;
}

bool mayCreateIn(const std::string& folder, int& errorNumber)
{
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    errorNumber = errno;
    return false;
}

// A symbolic link whose target does not exist: the target it leads to,
// through further links, which kxhost creates so that the link stays a
// link. False with the reason when the chain loops or a link cannot be read.
bool followDanglingLink(const std::string& path, std::string& target, std::string& error)
{
    std::string current = path;
    // As many links as the kernel follows in one path (40): the chain a
    // file of this name would be created through.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat link;
        if (lstat(current.c_str(), &link) != 0) {
            if (errno != ENOENT) return refuseWithErrno(error, "cannot follow the symbolic link", errno);
            target = current;
            return true;
        }
        if (!S_ISLNK(link.st_mode)) {
            target = current;
            return true;
        }
        // As the kernel guards links in /tmp (protected_symlinks): a link
        // in a sticky folder anyone may write, that belongs neither to the
        // user nor to the folder's owner, may lead where its owner wants a
        // file of the user's to appear.
        struct stat folder;
        const uid_t user = geteuid();
        if (stat(folderOf(current).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            (folder.st_mode & S_IWOTH) != 0 && link.st_uid != user && link.st_uid != folder.st_uid) {
            return refuse(error, "is a symbolic link of someone else's in a sticky folder; kxhost does not follow it");
        }
        std::string next(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(current.c_str(), &next[0], next.size());
        if (length < 0) return refuseWithErrno(error, "cannot follow the symbolic link", errno);
        next.resize(static_cast<std::size_t>(length));
        if (next.empty()) return refuseWithErrno(error, "cannot follow the symbolic link", ENOENT);
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    return refuseWithErrno(error, "cannot follow the symbolic link", ELOOP);
}

#endif

std::string withArticle(const std::string& noun)
{
    const bool vowel = !noun.empty() && std::string("aeiou").find(noun[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + noun;
}

}  // namespace

StreamOnPlugin standardStreamOnPlugin(const std::string& modulePath)
{
    if (standardStreamIsFile(StandardStream::Output, modulePath)) return StreamOnPlugin::StandardOutput;
    if (standardStreamIsFile(StandardStream::Error, modulePath)) return StreamOnPlugin::StandardError;
    return StreamOnPlugin::None;
}

std::string describeStreamOnPlugin(StreamOnPlugin stream)
{
    return std::string("is also standard ") + (stream == StreamOnPlugin::StandardError ? "error" : "output") +
           "; kxhost writes nothing into the plug-in file";
}

bool refuseStandardStreamsOnPlugin(const std::string& modulePath, const std::string& where)
{
    const StreamOnPlugin stream = standardStreamOnPlugin(modulePath);
    if (stream == StreamOnPlugin::StandardOutput) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), describeStreamOnPlugin(stream).c_str());
    }
    return stream != StreamOnPlugin::None;
}

std::string temporaryFileName(const std::string& finalName, const std::string& suffix, std::size_t nameLimit)
{
    const std::size_t fixed = 1 + nameUnits(suffix);
    std::string stem = finalName;
    while (!stem.empty() && fixed + nameUnits(stem) > nameLimit) {
        // A whole character at a time: its continuation bytes, then its
        // first byte.
        while (!stem.empty()) {
            const unsigned char last = static_cast<unsigned char>(stem.back());
            stem.pop_back();
            if ((last & 0xC0) != 0x80) break;
        }
    }
    return "." + stem + suffix;
}

std::string contentsOf(const std::string& fileKind)
{
    const std::string file = " file";
    if (fileKind.size() > file.size() && fileKind.compare(fileKind.size() - file.size(), file.size(), file) == 0) {
        return fileKind.substr(0, fileKind.size() - file.size());
    }
    return fileKind;
}

bool planOutputFile(const std::string& path, const std::string& modulePath, const std::string& fileKind,
                    OutputPlan& plan, std::string& error)
{
    plan = OutputPlan{};
    plan.fileKind = fileKind;
    plan.finalPath = path;
    const std::string cannotCreate = "cannot create the " + fileKind;
    const std::string anyContents = withArticle(contentsOf(fileKind));  // "an image", "a mesh"
    if (path.empty()) return refuse(error, "the output's name is empty");
    if (isSameFile(path, modulePath)) return refuse(error, "is the plug-in file itself; kxhost never writes it");
    plan.isStandardOutput = standardStreamIsFile(StandardStream::Output, path);
#if defined(_WIN32)
    std::string device;
    if (isWindowsDeviceName(windowsFileNameOf(path), device)) {
        // NUL takes anything, as /dev/null does; the others (a console, a
        // printer, a serial port) get nothing.
        if (device != "NUL")
            return refuse(error, "is the device " + device + "; " + anyContents + " is not written to it");
        plan.way = OutputWay::InPlace;
        return true;
    }
    const std::wstring wide = widenUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD reason = GetLastError();
        // A folder on the way that does not exist, said as on POSIX.
        if (reason == ERROR_PATH_NOT_FOUND) return refuseWithErrno(error, cannotCreate, ENOENT);
        if (reason != ERROR_FILE_NOT_FOUND) {
            SetLastError(reason);
            return refuse(error, cannotCreate + " (" + describeLastWindowsError() + ")");
        }
        if (nameUnits(nameOf(path)) > 255) return refuseWithErrno(error, cannotCreate, ENAMETOOLONG);
        plan.way = OutputWay::Create;
        return true;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuseWithErrno(error, cannotCreate, EISDIR);
    struct _stat64 info;
    if (_wstat64(wide.c_str(), &info) == 0 && (info.st_mode & S_IFMT) != S_IFREG) {
        plan.way = OutputWay::InPlace;
        return true;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return refuse(error, "is read-only; kxhost replaces only a file that could be written in place");
    }
    // Access that the file's security or another program's lock denies.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return refuse(error, "cannot be replaced (" + describeLastWindowsError() + ")");
    }
    CloseHandle(handle);
    plan.way = OutputWay::Replace;
    return true;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return refuseWithErrno(error, cannotCreate, errno);
        // A new file, or a symbolic link to one that does not exist yet.
        std::string target;
        if (!followDanglingLink(path, target, error)) return false;
        plan.finalPath = target;
        const std::string folder = folderOf(target);
        struct stat folderInfo;
        if (stat(folder.c_str(), &folderInfo) != 0) return refuseWithErrno(error, cannotCreate, errno);
        if (!S_ISDIR(folderInfo.st_mode)) return refuseWithErrno(error, cannotCreate, ENOTDIR);
        if (nameOf(target).size() > nameLimitBeside(target)) {
            return refuseWithErrno(error, cannotCreate, ENAMETOOLONG);
        }
        int reason = 0;
        if (!mayCreateIn(folder, reason)) return refuseWithErrno(error, cannotCreate, reason);
        plan.way = OutputWay::Create;
        return true;
    }
    if (S_ISDIR(info.st_mode)) return refuseWithErrno(error, cannotCreate, EISDIR);
    if (S_ISSOCK(info.st_mode)) return refuse(error, "is a socket; " + anyContents + " is not written to one");
    int reason = 0;
    if (!S_ISREG(info.st_mode)) {
        // A device or a FIFO: written as it is, neither truncated nor
        // replaced.
        if (!mayWrite(path, reason)) return refuseWithErrno(error, "cannot open the output", reason);
        plan.way = OutputWay::InPlace;
        return true;
    }
    // Through symbolic links to the file itself, so that a link stays a
    // link.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return refuseWithErrno(error, cannotCreate, errno);
    plan.finalPath = resolved;
    if (!mayWrite(plan.finalPath, reason)) {
        return refuseWithErrno(error, "cannot be replaced: kxhost replaces only a file that could be written in place",
                               reason);
    }
    const std::string folder = folderOf(plan.finalPath);
    if (!mayCreateIn(folder, reason)) {
        return refuseWithErrno(error, "cannot be replaced: its folder cannot be written", reason);
    }
    // In a sticky folder (/tmp) only the file's owner, the folder's owner
    // or root may rename over a file.
    struct stat folderInfo;
    const uid_t user = geteuid();
    if (stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 && user != 0 &&
        info.st_uid != user && folderInfo.st_uid != user) {
        return refuse(error, "cannot be replaced: it belongs to someone else, in a folder where only its owner may "
                             "replace it (sticky)");
    }
    plan.way = OutputWay::Replace;
    plan.mode = static_cast<unsigned>(info.st_mode & 07777);
    plan.owner = static_cast<long>(info.st_uid);
    plan.group = static_cast<long>(info.st_gid);
    return true;
#endif
}
