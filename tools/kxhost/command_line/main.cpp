// kxhost: a stand-in for the host that loads a plug-in file the way the
// host does, validates it, evaluates it and renders previews with it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include "check_runner.h"
#include "command_line_app.h"
#include "exit_status.h"
#include "plugin_worker.h"
#include "signal_names.h"
#include "system_reason.h"
#include "utf8_command_line.h"
#include "utf8_files.h"
#include "worker_side.h"
#include "worker_tasks.h"

namespace {

std::string selfPath(const char* argv0)
{
#if defined(_WIN32)
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    if (length > 0 && length < MAX_PATH * 4) return narrowToUtf8(path);
#endif
    return argv0;
}

// Whatever a command printed must have reached its destination: a full
// disk or a closed standard output is a failure, not a success. (A command
// that reported a failed write already has said so.)
int withOutputFlushed(int status)
{
    if (status != kExitSystemFailure && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        const int error = errno;
        std::fprintf(stderr, "kxhost: standard output: cannot write (%s)\n", describeErrno(error).c_str());
        return status == kExitOk ? kExitSystemFailure : status;
    }
    return status;
}

// Terminating kxhost ends the check that runs, with everything it started
// (the check is in a process group or job of its own, which the terminal's
// signal does not reach), and then kxhost the usual way.
#if defined(_WIN32)
BOOL WINAPI endCheckOnConsoleEvent(DWORD /*event*/)
{
    endAllWorkers();
    return FALSE;
}

void endChecksWhenTerminated()
{
    SetConsoleCtrlHandler(endCheckOnConsoleEvent, TRUE);
}
#else
void endCheckThenTerminate(int signal)
{
    endAllWorkers();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void endChecksWhenTerminated()
{
    struct sigaction action {};
    action.sa_handler = endCheckThenTerminate;
    sigemptyset(&action.sa_mask);
    for (const SignalRow& row : kSignals) {
        if (row.role != SignalRole::Termination) continue;
        struct sigaction previous {};
        // A signal ignored by whoever started kxhost (nohup) stays ignored.
        if (sigaction(row.number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(row.number, &action, nullptr);
    }
}
#endif

#if defined(_WIN32)
// Double-clicked in Explorer, kxhost gets a console window of its own that
// closes the moment it ends, before anyone can read a word. Started from a
// Command Prompt it shares that prompt's console (two processes or more).
bool hasConsoleOfItsOwn()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void explainCommandLineProgram()
{
    std::fputs("kxhost is a command-line program: it checks and previews the KX Zuzevidovi plug-in.\r\n"
               "Open a Command Prompt in this folder and run, for example:\r\n"
               "    kxhost validate kx_mandelbulb.p\r\n"
               "    kxhost --help\r\n"
               "The user's guide in this folder says more.\r\n\r\n"
               "Press any key to close this window.\r\n",
               stdout);
    std::fflush(stdout);
    _getch();
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // Past a file-size limit (ulimit -f) a write fails with "File too
    // large" and kxhost says so, instead of being killed with a partial
    // file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that went away (kxhost ... | head -1) is a failed write,
    // "Broken pipe", exit status 3, not a silent end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(_WIN32)
    // The same bytes in and out as on Linux: no CR LF translation, and no
    // Ctrl-Z that ends the input early. The words of the command line as
    // UTF-16, so that no character outside the ANSI code page is lost.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> arguments = utf8CommandLineArguments();
    (void)argc;
#else
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    if (!arguments.empty() && arguments[0] == kRunCheckCommand) {
        return runCheckCommand(arguments);
    }
    if (!arguments.empty() && arguments[0] == kWorkerCommand) {
        std::size_t count = 0;
        const WorkerTask* tasks = workerTasks(count);
        return runWorkerCommand(tasks, count, arguments);
    }
#if defined(_WIN32)
    if (arguments.empty() && hasConsoleOfItsOwn()) {
        explainCommandLineProgram();
        return kExitBadInput;
    }
#endif
    endChecksWhenTerminated();
    const std::string command = arguments.empty() ? "kxhost" : arguments[0];
    try {
        return withOutputFlushed(runCommandLine(arguments, selfPath(argv[0])));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kxhost: %s\n", error.message.c_str());
        return kExitBadInput;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kxhost: %s: out of memory\n", command.c_str());
        return kExitSystemFailure;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "kxhost: %s: the system refused a thread or a lock (%s)\n", command.c_str(), error.what());
        return kExitSystemFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kxhost: %s: %s\n", command.c_str(), error.what());
        return kExitSystemFailure;
    }
}
