// kxhost: a stand-in for the host that loads a plug-in file the way the
// host does, validates it, evaluates it and renders previews with it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "check_runner.h"
#include "commands.h"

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

} // namespace

int main(int argc, char** argv)
{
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
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (command == "--version") {
            std::printf("kxhost %s\n", KX_VERSION);
            return kExitOk;
        }
        if (command == "validate") return runValidate(arguments, selfPath(argv[0]));
        if (command == "list-checks") return runListChecks(arguments);
        if (command == "eval") return runEval(arguments);
        if (command == "preview") return runPreview(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kxhost: %s\n", error.message.c_str());
        return kExitBadInput;
    }
    std::fprintf(stderr, "kxhost: unknown command '%s' (kxhost --help lists them)\n", command.c_str());
    return kExitBadInput;
}
