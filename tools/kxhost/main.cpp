// kxhost: a stand-in for the host that loads a plug-in file the way the
// host does, validates it, evaluates it and renders previews with it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "check_runner.h"
#include "commands.h"
#include "system_error.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

namespace {

const char* const kUsage =
    "usage: kxhost COMMAND [ARGUMENTS]\n"
    "\n"
    "  validate MODULE [--trace] [--only-failed] [--check NAME] [--timeout SECONDS]\n"
    "      run every conformance check on the plug-in file (each in a child process)\n"
    "  list-checks\n"
    "      list the checks with what each proves\n"
    "  eval MODULE [--trace]\n"
    "      read \"x y z\" or \"x y z N Iterations\" lines on standard input, print Distance for each\n"
    "  preview MODULE -o FILE.png [--size WxH] [--power N] [--iterations I]\n"
    "          [--camera EX,EY,EZ,TX,TY,TZ] [--threads T] [--grid POWERS:LIMITS]\n"
    "      render the fractal by sphere tracing the node's Distance output\n"
    "  --version, --help\n"
    "\n"
    "Exit status: 0 done, 1 a check failed, 2 bad input (file, option or line).\n";

std::string selfPath(const char* argv0)
{
#if defined(_WIN32)
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length > 0 && length < sizeof path) return std::string(path, length);
#endif
    return argv0;
}

int runCommand(const std::string& command, Arguments& arguments, const char* argv0)
{
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("kxhost %s\n", KX_VERSION);
        return kExitOk;
    }
    const bool known = command == "validate" || command == "list-checks" || command == "eval" || command == "preview";
    if (known && (arguments.flag("--help") || arguments.flag("-h"))) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "validate") return runValidate(arguments, selfPath(argv0));
    if (command == "list-checks") return runListChecks(arguments);
    if (command == "eval") return runEval(arguments);
    if (command == "preview") return runPreview(arguments);
    std::fprintf(stderr, "kxhost: unknown command '%s' (kxhost --help lists them)\n", command.c_str());
    return kExitBadInput;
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

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // The same bytes in and out as on Linux: no CR LF translation, and no
    // Ctrl-Z that ends the input early.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }
    const std::string command = argv[1];
    std::vector<std::string> rest(argv + 2, argv + argc);
    if (command == kRunCheckCommand && rest.size() >= 2) {
        return runCheckHere(rest[0], rest[1], rest.size() > 2 && rest[2] == "--trace");
    }
    try {
        Arguments arguments(command, rest);
        return withOutputFlushed(runCommand(command, arguments, argv[0]));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kxhost: %s\n", error.message.c_str());
        return kExitBadInput;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kxhost: %s: out of memory\n", command.c_str());
        return kExitSystemFailure;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "kxhost: %s: %s\n", command.c_str(), error.what());
        return kExitSystemFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kxhost: %s: %s\n", command.c_str(), error.what());
        return kExitSystemFailure;
    }
}
