/*
 * Deletes one registered file when a terminating signal or console event reaches the process. A
 * caller's path is copied into a static buffer, and the first path that fits also installs the
 * handler. The handler reads nothing but that buffer and its flag, then lets the default end of
 * the process follow.
 */
#include "file_removed_on_exit.h"

#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include "utf8_files.h"
#else
#include "signal_names.h"
#include <unistd.h>
#endif

namespace {

// All the handler needs, in fixed storage, set before it can run.
#if defined(_WIN32)
wchar_t removePath[32768];
#else
char removePath[4096];
#endif
volatile std::sig_atomic_t removeSet = 0;

void removeOwnFile()
{
    if (removeSet == 0) return;
#if defined(_WIN32)
    DeleteFileW(removePath);
#else
    unlink(removePath);
#endif
}

#if defined(_WIN32)

BOOL WINAPI onConsoleControl(DWORD)
{
    removeOwnFile();
    return FALSE;  // and then the default: the process ends
}

#else

void onInterrupt(int signal)
{
    removeOwnFile();
    // With the default action back in place, the raised signal ends the process, so its parent
    // sees the real cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#endif

}  // namespace

void setFileToRemoveOnExit(const std::string& path)
{
    // Cleared before the buffer is rewritten, so that a handler running midway removes nothing
    // instead of following half a path.
    removeSet = 0;
    if (path.empty()) return;
#if defined(_WIN32)
    const std::wstring wide = widenUtf8(path);
    if (wide.size() >= sizeof removePath / sizeof removePath[0]) return;
    std::memcpy(removePath, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    removeSet = 1;
    static bool handlerSet = false;
    if (!handlerSet) handlerSet = SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
#else
    // The terminating NUL needs room too: 4095 bytes fit, 4096 do not, and such a path stays
    // unregistered.
    if (path.size() >= sizeof removePath) return;
    std::memcpy(removePath, path.c_str(), path.size() + 1);
    removeSet = 1;
    static bool handlerSet = false;
    if (!handlerSet) {
        for (const SignalRow& row : kSignals) {
            if (row.role != SignalRole::Termination) continue;
            // A signal ignored by whoever started kxhost (nohup, a
            // background job's SIGINT) stays ignored.
            struct sigaction previous {};
            if (sigaction(row.number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
            std::signal(row.number, onInterrupt);
        }
        handlerSet = true;
    }
#endif
}
