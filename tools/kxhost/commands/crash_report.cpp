#include "crash_report.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include "utf8_files.h"
#else
#include <unistd.h>
#endif

namespace {

// All the handler needs, in fixed storage, set before it can run.
char prefix[2048];
std::size_t prefixLength = 0;
volatile long currentLine = 0;
const PendingOutput* volatile pending = nullptr;
#if defined(_WIN32)
wchar_t removePath[32768];
#else
char removePath[4096];
#endif
volatile std::sig_atomic_t removeSet = 0;
volatile std::sig_atomic_t progressShown = 0;

// Appends to a fixed buffer, cutting what does not fit.
struct Line {
    char text[2400];
    std::size_t length = 0;
    void add(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count && length < sizeof text; ++i) text[length++] = bytes[i];
    }
    void add(const char* bytes) { add(bytes, std::strlen(bytes)); }
    void addNumber(unsigned long long value, unsigned base)
    {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0) add(&digits[--count], 1);
    }
};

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
void writeAll(DWORD which, const char* bytes, std::size_t count)
{
    HANDLE handle = GetStdHandle(which);
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return;
        bytes += written;
        count -= written;
    }
}
constexpr DWORD kStandardOutput = STD_OUTPUT_HANDLE;
constexpr DWORD kStandardError = STD_ERROR_HANDLE;
#else
void writeAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
#endif

// Threads that crash together (a plug-in that fails the same way on every
// render thread) report once: the first one, while the others wait for
// its exit. Lock-free, so usable in a signal handler.
std::atomic<bool> crashReported{false};

[[noreturn]] void reportEnd(const char* happened, const char* what, unsigned long long code, bool hexCode)
{
    if (crashReported.exchange(true)) {
        for (;;) {
#if defined(_WIN32)
            Sleep(INFINITE);
#else
            pause();
#endif
        }
    }
    const PendingOutput* output = pending;
    if (output != nullptr && output->bytes != nullptr && output->used != nullptr) {
        writeAll(kStandardOutput, output->bytes, *output->used);
    }
    removeOwnFile();
    Line line;
    if (progressShown) line.add("\n");
    line.add(prefix, prefixLength);
    if (currentLine > 0) {
        line.add("line ");
        line.addNumber(static_cast<unsigned long long>(currentLine), 10);
        line.add(": ");
    }
    line.add(happened);
    if (what != nullptr) {
        line.add(" (");
        if (hexCode) {
            line.add("exception 0x");
            line.addNumber(code, 16);
            if (what[0] != '\0') line.add(", ");
        }
        line.add(what);
        line.add(")");
    }
    line.add("\n");
    writeAll(kStandardError, line.text, line.length);
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 2);
#endif
    _exit(2);
}

// Armed while the plug-in runs in this process: a module that calls exit()
// would otherwise end kxhost with status 0 and nothing said.
volatile std::sig_atomic_t armed = 0;
// Disarmed after the plug-in's last call: its destructors may still run
// when the library is closed or when kxhost ends.
volatile std::sig_atomic_t afterLastCall = 0;

[[noreturn]] void reportCrash(const char* what, unsigned long long code, bool hexCode)
{
    reportEnd(afterLastCall ? "the module crashed after its last call" : "the module crashed", what, code, hexCode);
}

void onExitWhileArmed()
{
    if (armed) reportEnd("the plug-in ended the process", nullptr, 0, false);
}

const char* signalText(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV, segmentation fault";
    case SIGFPE: return "SIGFPE, arithmetic exception";
    case SIGILL: return "SIGILL, illegal instruction";
    case SIGABRT: return "SIGABRT, abort";
#if !defined(_WIN32)
    case SIGBUS: return "SIGBUS, bus error";
    case SIGSYS: return "SIGSYS, bad system call";
    case SIGTRAP: return "SIGTRAP, trace or breakpoint trap";
#endif
    default: return "a signal";
    }
}

void onCrashSignal(int signal)
{
    reportCrash(signalText(signal), 0, false);
}

#if defined(_WIN32)

const char* exceptionText(DWORD code)
{
    switch (code) {
    case 0xC0000005: return "access violation";
    case 0xC00000FD: return "stack overflow";
    case 0xC0000094: return "integer division by zero";
    case 0xC000001D: return "illegal instruction";
    case 0x80000003: return "breakpoint";
    case 0xC0000409: return "fast fail / abort";
    default: return "";
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI onException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    reportCrash(exceptionText(code), code, true);
}

BOOL WINAPI onConsoleControl(DWORD)
{
    removeOwnFile();
    return FALSE;  // and then the default: the process ends
}

#else

void onInterrupt(int signal)
{
    removeOwnFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char alternateStack[64 * 1024];

void handleCrashes(bool on)
{
    if (on) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on ? onCrashSignal : SIG_DFL;
    action.sa_flags = on ? SA_ONSTACK : 0;
    for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
}

#endif

} // namespace

void armCrashReport(const std::string& text)
{
    prefixLength = text.size() < sizeof prefix ? text.size() : sizeof prefix;
    std::memcpy(prefix, text.data(), prefixLength);
    currentLine = 0;
    static const bool exitHandlerSet = std::atexit(onExitWhileArmed) == 0;
    (void)exitHandlerSet;
    armed = 1;
    afterLastCall = 0;
#if defined(_WIN32)
    previousFilter = SetUnhandledExceptionFilter(onException);
    std::signal(SIGABRT, onCrashSignal);
#else
    handleCrashes(true);
#endif
}

void disarmCrashReport()
{
    // The handlers stay: a crash from here to the end of the process can
    // only be the module's destructors (kxhost's own are trivial), and it is
    // said as one line too.
    armed = 0;
    currentLine = 0;
    afterLastCall = 1;
}

void setCrashLine(long line)
{
    currentLine = line;
}

void setCrashPendingOutput(const PendingOutput* output)
{
    pending = output;
}

void setProgressLineShown(bool shown)
{
    progressShown = shown ? 1 : 0;
}

void setFileToRemoveOnExit(const std::string& path)
{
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
    if (path.size() >= sizeof removePath) return;
    std::memcpy(removePath, path.c_str(), path.size() + 1);
    removeSet = 1;
    static bool handlerSet = false;
    if (!handlerSet) {
        for (int signal : kTerminatingSignals) {
            // A signal ignored by whoever started kxhost (nohup, a
            // background job's SIGINT) stays ignored.
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
            std::signal(signal, onInterrupt);
        }
        handlerSet = true;
    }
#endif
}
