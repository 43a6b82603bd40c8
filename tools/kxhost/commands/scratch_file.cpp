/*
 * Creates the file an output is assembled in, next to its destination. The path is split into
 * folder and name, a unique dotted name is built from both, and the new file is wrapped step by
 * step up to a stdio stream. When a step fails, what the step before it opened is closed here; on
 * success the caller owns the stream, and closing it gives up the file.
 */
#include "scratch_file.h"

#include <cerrno>

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "system_reason.h"
#include "utf8_files.h"

namespace {

// The two special cases keep the result from being empty or wrong: "out.ply" gives ".", "/out.ply"
// gives "/", and "a/out.ply" gives "a".
std::string folderOf(const std::string& path)
{
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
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

} // namespace

std::FILE* createScratchFile(const std::string& path, std::string& error)
{
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
#if defined(_WIN32)
    static unsigned counter = 0;
    // The process id and the counter keep names apart, and CREATE_NEW refuses one that is taken.
    // Only that refusal tries the next number; another error, such as a missing folder, ends the
    // loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string scratch = folder + "\\." + name + ".kxhost-scratch-" +
                                    std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // Deleted when its last handle closes, which the end of the process
        // does, however it ends.
        HANDLE handle = CreateFileW(widenUtf8(scratch).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = describeLastWindowsError();
            return nullptr;
        }
        // Once this succeeds the descriptor owns the handle, so a later failure closes the
        // descriptor alone.
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            error = describeErrno(EMFILE);
            return nullptr;
        }
        std::FILE* file = _fdopen(descriptor, "w+b");
        if (file == nullptr) {
            error = describeErrno(errno);
            _close(descriptor);
        }
        return file;
    }
    error = describeErrno(EEXIST);
    return nullptr;
#else
    std::string scratch = folder + "/." + name + ".kxhost-scratch-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, and unlink below needs that final
    // name.
    const int descriptor = mkstemp(&scratch[0]);
    if (descriptor < 0) {
        error = describeErrno(errno);
        return nullptr;
    }
    // Nameless from the start: nothing is left behind, whatever happens.
    unlink(scratch.c_str());
    std::FILE* file = fdopen(descriptor, "w+b");
    if (file == nullptr) {
        error = describeErrno(errno);
        close(descriptor);
    }
    return file;
#endif
}
