/*
 * Writes an output through a temporary file that takes the final name only once its bytes are on
 * the disk, or straight to the path when the plan says InPlace. openImageOutput fills the
 * ImageOutput with a stream and, for a temporary, its path; the caller writes and closes the
 * stream, then calls commitImageOutput, which syncs the temporary and renames it over finalPath.
 * abandonImageOutput is the other ending: it closes the stream and deletes the temporary. An empty
 * temporaryPath marks in-place output, which leaves nothing to rename or delete.
 */
#include "image_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "path_beside.h"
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

// Returns false in every case, so that a caller can report and leave in one statement. The error
// number comes as an argument because cleanup calls may change errno first.
bool fail(std::string& error, ImageOutputFailure& failure, const std::string& what, int errorNumber)
{
    error = what + " (" + describeErrno(errorNumber) + ")";
    failure = kindOf(errorNumber);
    return false;
}

#if defined(_WIN32)

bool createTemporary(ImageOutput& output, std::string& error, ImageOutputFailure& failure)
{
    const std::string cannotCreate = "cannot create the " + output.fileKind;
    // _O_EXCL refuses a name that is taken, so an existing file is never opened here; EEXIST leads
    // to another suffix, any other error ends the search at once. After 100 taken names the
    // failure is EEXIST, which kindOf reports as BadPath.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            pathBeside(output.finalPath, uniqueSuffix(".kxhost-"), nameLimitBeside(output.finalPath));
        const int descriptor =
            _wopen(widenUtf8(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return fail(error, failure, cannotCreate, errno);
        }
        output.file = _fdopen(descriptor, "wb");
        if (output.file == nullptr) {
            const int reason = errno;
            _close(descriptor);
            DeleteFileW(widenUtf8(name).c_str());
            return fail(error, failure, cannotCreate, reason);
        }
        // Set only once the stream exists: the failure paths above delete the file themselves and
        // leave nothing for abandonImageOutput.
        output.temporaryPath = name;
        return true;
    }
    return fail(error, failure, cannotCreate, EEXIST);
}

// The temporary file's bytes on the disk before it takes the final name.
bool syncTemporary(const std::string& path, const std::string& fileKind, std::string& error)
{
    // FlushFileBuffers needs a handle with write access, so the file is opened again for writing.
    HANDLE handle =
        CreateFileW(widenUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool synced = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
    if (!synced) error = "cannot write the " + contentsOf(fileKind) + " (" + describeLastWindowsError() + ")";
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return synced;
}

#else

bool createTemporary(ImageOutput& output, std::string& error, ImageOutputFailure& failure, const OutputPlan& plan)
{
    const std::string cannotCreate = "cannot create the " + output.fileKind;
    std::string name = pathBeside(output.finalPath, ".kxhost-XXXXXX", nameLimitBeside(output.finalPath));
    // mkostemp overwrites the X's within name, which from here on holds the path of the created
    // file.
    const int descriptor = mkostemp(&name[0], O_CLOEXEC);
    if (descriptor < 0) return fail(error, failure, cannotCreate, errno);
    // mkstemp makes the file private; the image gets the owner (where the
    // system lets kxhost give it: root, or a group of the user's) and then
    // the mode of the file it replaces (a change of owner clears set-user-ID
    // bits), or the mode a new file gets.
    mode_t mode = 0;
    if (plan.way == OutputWay::Replace) {
        // A user of -1 leaves the owner unchanged, so the group is still tried when the system
        // refuses the pair.
        if (fchown(descriptor, static_cast<uid_t>(plan.owner), static_cast<gid_t>(plan.group)) != 0) {
            (void)!fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(plan.group));
        }
        mode = static_cast<mode_t>(plan.mode);
    } else {
        // umask can be read only by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the new file gets 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    fchmod(descriptor, mode);
    output.file = fdopen(descriptor, "wb");
    if (output.file == nullptr) {
        const int reason = errno;
        close(descriptor);
        unlink(name.c_str());
        return fail(error, failure, cannotCreate, reason);
    }
    output.temporaryPath = name;
    return true;
}

// Syncs a file or, with O_DIRECTORY in flags, a folder, whose entries hold the names. The message
// is built before close, which could change errno.
bool syncPath(const std::string& path, int flags, const std::string& fileKind, std::string& error)
{
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0 || fsync(descriptor) != 0) {
        error = "cannot write the " + contentsOf(fileKind) + " (" + describeErrno(errno) + ")";
        if (descriptor >= 0) close(descriptor);
        return false;
    }
    close(descriptor);
    return true;
}

#endif

}  // namespace

bool openImageOutput(const std::string& path, const OutputPlan& plan, ImageOutput& output, std::string& error,
                     ImageOutputFailure& failure)
{
    // Starting from an empty ImageOutput means a failed open leaves no stream and no
    // temporaryPath.
    output = ImageOutput{};
    output.path = path;
    output.fileKind = plan.fileKind;
    output.finalPath = plan.finalPath;
    failure = ImageOutputFailure::None;
    if (plan.way == OutputWay::InPlace) {
#if defined(_WIN32)
        output.file = openUtf8File(path, "wb");
        if (output.file == nullptr) return fail(error, failure, "cannot open the output", errno);
#else
        // Neither truncated nor created: O_TRUNC would empty a file that
        // took the place of the device since.
        const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) return fail(error, failure, "cannot open the output", errno);
        // fdopen with "wb" does not truncate, unlike fopen.
        output.file = fdopen(descriptor, "wb");
        if (output.file == nullptr) {
            const int reason = errno;
            close(descriptor);
            return fail(error, failure, "cannot open the output", reason);
        }
#endif
        return true;
    }
#if defined(_WIN32)
    return createTemporary(output, error, failure);
#else
    return createTemporary(output, error, failure, plan);
#endif
}

bool commitImageOutput(ImageOutput& output, std::string& error)
{
    // The stream is dropped, not closed: the caller must have closed it already, or bytes still in
    // its buffer would miss the sync below.
    output.file = nullptr;
    if (output.temporaryPath.empty()) return true;
#if defined(_WIN32)
    bool renamed = syncTemporary(output.temporaryPath, output.fileKind, error);
    if (renamed) {
        renamed = MoveFileExW(widenUtf8(output.temporaryPath).c_str(), widenUtf8(output.finalPath).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!renamed) {
            const std::string reason = describeLastWindowsError();
            error = "cannot replace the " + output.fileKind + " (" + reason + ")";
        }
    }
    if (!renamed) DeleteFileW(widenUtf8(output.temporaryPath).c_str());
#else
    bool renamed = syncPath(output.temporaryPath, O_RDONLY, output.fileKind, error);
    if (renamed) {
        renamed = rename(output.temporaryPath.c_str(), output.finalPath.c_str()) == 0;
        if (!renamed) error = "cannot replace the " + output.fileKind + " (" + describeErrno(errno) + ")";
    }
    // Reached with the temporary still there only if the sync or the rename failed; finalPath then
    // keeps whatever it had.
    if (!renamed) unlink(output.temporaryPath.c_str());
    // The new name on the disk too: without it a power cut could leave the
    // earlier file, or none, under the name.
    if (renamed) renamed = syncPath(folderOf(output.finalPath), O_RDONLY | O_DIRECTORY, output.fileKind, error);
#endif
    // Cleared on success and failure alike, so a later abandonImageOutput does nothing.
    output.temporaryPath.clear();
    return renamed;
}

void abandonImageOutput(ImageOutput& output)
{
    // Closed before the delete, since Windows does not delete a file the C runtime still holds
    // open.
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
