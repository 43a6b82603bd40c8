#include "scratch_file.h"

#include <cerrno>

#include <fcntl.h>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "path_beside.h"
#include "system_reason.h"
#include "utf8_files.h"

std::FILE* createScratchFile(const std::string& path, std::string& error)
{
    // Its name cut as the temporary file's is, so that an output name near
    // the folder's limit still leaves room for it.
#if defined(_WIN32)
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string scratch = pathBeside(path, uniqueSuffix(".kxhost-scratch-"), nameLimitBeside(path));
        // Deleted when its last handle closes, which the end of the process
        // does, however it ends.
        HANDLE handle = CreateFileW(widenUtf8(scratch).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = describeLastWindowsError();
            return nullptr;
        }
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
    std::string scratch = pathBeside(path, ".kxhost-scratch-XXXXXX", nameLimitBeside(path));
    // Not inherited by the plug-in's worker or anything else kxhost starts.
    const int descriptor = mkostemp(&scratch[0], O_CLOEXEC);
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
