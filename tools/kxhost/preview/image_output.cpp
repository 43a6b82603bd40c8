/*
 * Opens, finishes or gives up an image output so that an existing regular file changes only by the
 * final rename. openImageOutput looks at what the path names now, then either creates a temporary
 * file or opens a device in place, and records the choice in ImageOutput. The caller writes and
 * closes the stream and calls commitImageOutput, or calls abandonImageOutput instead. An empty
 * temporaryPath tells both that there is nothing to rename or delete.
 */
#include "image_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "system_reason.h"
#include "utf8_files.h"

namespace {

// A path or a folder the user named is at fault; anything else is the
// system's.
ImageOutputFailure kindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENAMETOOLONG:
    case EEXIST:
#if defined(ELOOP)
    case ELOOP:
#endif
        return ImageOutputFailure::BadPath;
    default:
        return ImageOutputFailure::System;
    }
}

std::string folderOf(const std::string& path)
{
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    // "image.png" gives ".", "/image.png" gives "/" and "out/image.png" gives "out".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the error number as an argument, so that a caller can save errno before cleaning up, and
// returns false so that the call itself can be returned.
bool fail(std::string& error, ImageOutputFailure& failure, const std::string& what, int errorNumber)
{
    error = what + " (" + describeErrno(errorNumber) + ")";
    failure = kindOf(errorNumber);
    return false;
}

#if defined(_WIN32)

bool createTemporary(ImageOutput& output, std::string& error, ImageOutputFailure& failure)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps runs side by side apart and the static counter keeps names within a
        // run apart: process 4711 starts with ".image.png.kxhost-4711-1".
        const std::string name = folderOf(output.finalPath) + "\\." + nameOf(output.finalPath) + ".kxhost-" +
                                 std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // _O_EXCL refuses a name that exists instead of opening it, so no other file is
        // overwritten; binary mode keeps newline bytes in the image as they are.
        const int descriptor =
            _wopen(widenUtf8(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return fail(error, failure, "cannot create the image file", errno);
        }
        output.file = _fdopen(descriptor, "wb");
        if (output.file == nullptr) {
            // Saved first, as _close may change errno. The file is deleted here because
            // temporaryPath is not set yet and abandonImageOutput would not find it.
            const int reason = errno;
            _close(descriptor);
            DeleteFileW(widenUtf8(name).c_str());
            return fail(error, failure, "cannot create the image file", reason);
        }
        output.temporaryPath = name;
        return true;
    }
    // A hundred names in a row were taken; EEXIST makes kindOf report a bad path.
    return fail(error, failure, "cannot create the image file", EEXIST);
}

#else

bool createTemporary(ImageOutput& output, std::string& error, ImageOutputFailure& failure, mode_t mode)
{
    // In the same folder as the final file, because rename cannot cross file systems. mkstemp
    // fills in the X's in place, so `name` is the real path afterwards.
    std::string name = folderOf(output.finalPath) + "/." + nameOf(output.finalPath) + ".kxhost-XXXXXX";
    const int descriptor = mkstemp(&name[0]);
    if (descriptor < 0) return fail(error, failure, "cannot create the image file", errno);
    // mkstemp makes the file private; the image gets the mode the file it
    // replaces had, or the one a new file gets.
    fchmod(descriptor, mode);
    output.file = fdopen(descriptor, "wb");
    if (output.file == nullptr) {
        const int reason = errno;
        close(descriptor);
        unlink(name.c_str());
        return fail(error, failure, "cannot create the image file", reason);
    }
    output.temporaryPath = name;
    return true;
}

mode_t newFileMode()
{
    // The mask can be read only by setting it, and it belongs to the whole process, so it is put
    // back at once. A mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

#endif

} // namespace

bool openImageOutput(const std::string& path, ImageOutput& output, std::string& error, ImageOutputFailure& failure)
{
    // Starts afresh, so a failed open leaves no stream or temporary path from an earlier use.
    output = ImageOutput{};
    output.path = path;
    output.finalPath = path;
    failure = ImageOutputFailure::None;
#if defined(_WIN32)
    struct _stat64 info;
    if (_wstat64(widenUtf8(path).c_str(), &info) == 0) {
        if ((info.st_mode & S_IFMT) == S_IFDIR) return fail(error, failure, "cannot create the image file", EISDIR);
        if ((info.st_mode & S_IFMT) != S_IFREG) {
            output.file = openUtf8File(path, "wb");
            if (output.file == nullptr) return fail(error, failure, "cannot open the output", errno);
            return true;
        }
    } else if (errno != ENOENT) {
        return fail(error, failure, "cannot create the image file", errno);
    }
    return createTemporary(output, error, failure);
#else
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return fail(error, failure, "cannot create the image file", EISDIR);
        if (!S_ISREG(info.st_mode)) {
            // A device or a FIFO: written as it is, neither truncated nor
            // replaced.
            const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (descriptor < 0) return fail(error, failure, "cannot open the output", errno);
            output.file = fdopen(descriptor, "wb");
            if (output.file == nullptr) {
                const int reason = errno;
                close(descriptor);
                return fail(error, failure, "cannot open the output", reason);
            }
            return true;
        }
        // Through symbolic links to the file itself, so that a link stays
        // a link.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) return fail(error, failure, "cannot create the image file", errno);
        output.finalPath = resolved;
        // st_mode holds the file type too; the mask keeps the permission, setuid, setgid and
        // sticky bits, so 0100644 becomes 0644.
        return createTemporary(output, error, failure, static_cast<mode_t>(info.st_mode & 07777));
    }
    if (errno != ENOENT) return fail(error, failure, "cannot create the image file", errno);
    struct stat link;
    // stat follows links and found nothing, but lstat looks at the name itself: success means a
    // dangling link, which a rename would replace with a regular file.
    if (lstat(path.c_str(), &link) == 0) {
        error = "is a symbolic link to a file that does not exist";
        failure = ImageOutputFailure::BadPath;
        return false;
    }
    return createTemporary(output, error, failure, newFileMode());
#endif
}

bool commitImageOutput(ImageOutput& output, std::string& error)
{
    // The caller has closed the stream, so the pointer is only dropped; a later abandonImageOutput
    // then closes nothing twice.
    output.file = nullptr;
    if (output.temporaryPath.empty()) return true;
#if defined(_WIN32)
    const bool renamed = MoveFileExW(widenUtf8(output.temporaryPath).c_str(), widenUtf8(output.finalPath).c_str(),
                                     MOVEFILE_REPLACE_EXISTING) != 0;
    if (!renamed) {
        // The message is built before the delete, which could change the last error.
        error = "cannot replace the image file (" + describeLastWindowsError() + ")";
        DeleteFileW(widenUtf8(output.temporaryPath).c_str());
    }
#else
    const bool renamed = rename(output.temporaryPath.c_str(), output.finalPath.c_str()) == 0;
    if (!renamed) {
        error = "cannot replace the image file (" + describeErrno(errno) + ")";
        unlink(output.temporaryPath.c_str());
    }
#endif
    // By now the temporary file was renamed or its removal tried, so abandonImageOutput has
    // nothing left to do.
    output.temporaryPath.clear();
    return renamed;
}

void abandonImageOutput(ImageOutput& output)
{
    // Closes any stream still set, so a caller that closed it without committing has to null the
    // pointer first.
    if (output.file != nullptr) std::fclose(output.file);
    output.file = nullptr;
    if (output.temporaryPath.empty()) return;
#if defined(_WIN32)
    DeleteFileW(widenUtf8(output.temporaryPath).c_str());
#else
    unlink(output.temporaryPath.c_str());
#endif
    output.temporaryPath.clear();
}

bool isSameFile(const std::string& a, const std::string& b)
{
#if defined(_WIN32)
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // An access of 0 asks only for the file's attributes, and the backup flag is what lets a
        // folder be opened.
        HANDLE handle = CreateFileW(widenUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return identify(a, first) && identify(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
#else
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
#endif
}

bool isExistingNonRegularFile(const std::string& path)
{
#if defined(_WIN32)
    struct _stat64 info;
    if (_wstat64(widenUtf8(path).c_str(), &info) != 0) return false;
    return (info.st_mode & S_IFMT) != S_IFREG;
#else
    struct stat info;
    // `info` is filled in only when stat succeeds, so the order of the tests matters; a missing
    // path gives false.
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
#endif
}
