#include "command_line_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

namespace {

const char* const kCommands[] = {"validate", "list-checks", "eval", "preview"};

// A double that is a finite number: "nan" and "inf" would make no image and
// no sense as a time.
CLI::Validator finiteNumber()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) {
                return "'" + text + "' is not a finite number";
            }
            return std::string();
        },
        "");
}

// A day at most: far beyond any check, and well inside the clock's range.
constexpr double kLongestTimeoutSeconds = 86400.0;

CLI::Validator timeoutRange()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !(value > 0.0 && value <= kLongestTimeoutSeconds)) {
                return text + " is outside 0 to " + std::to_string(static_cast<int>(kLongestTimeoutSeconds)) +
                       " seconds";
            }
            return std::string();
        },
        "");
}

void addValidate(CLI::App& app, ValidateOptions& options)
{
    CLI::App* command = app.add_subcommand("validate", "run every conformance check on the plug-in file, each in a child process");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    command->add_flag("--trace", options.trace, "print every call between host and module");
    command->add_flag("--only-failed", options.onlyFailed, "leave out the checks that pass");
    command->add_flag("--json", options.json, "print the results as one JSON document");
    command->add_option("--check", options.check, "run only the check of this name (kxhost list-checks)");
    command->add_option("--timeout", options.timeoutSeconds, "time limit of each check (60)")
        ->check(timeoutRange())
        ->type_name("SECONDS");
}

void addEval(CLI::App& app, EvalOptions& options)
{
    CLI::App* command = app.add_subcommand(
        "eval", "read \"x y z\" or \"x y z N Iterations\" lines on standard input, print Distance for each");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    command->add_flag("--trace", options.trace, "print every call between host and module");
}

void addPreview(CLI::App& app, PreviewOptions& options)
{
    CLI::App* command = app.add_subcommand("preview", "render the fractal by sphere tracing the node's Distance output");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    command->add_option("-o,--output", options.outputPath, "the PNG file to write")->type_name("FILE.png");
    command->add_option("--size", options.size, "image size (640x480), or tile size with --grid (200x150)")
        ->type_name("WxH");
    command->add_option("--power", options.power, "the node's N (8)")->check(finiteNumber());
    command->add_option("--iterations", options.iterations, "the node's Iterations (3)")->check(finiteNumber());
    command->add_option("--camera", options.camera, "eye and target")->type_name("EX,EY,EZ,TX,TY,TZ");
    command->add_option("--threads", options.threads, "threads to render with (one a core)")
        ->check(CLI::Range(1, 1024));
    command->add_option("--grid", options.grid, "a labelled contact sheet, one tile per power and limit")
        ->type_name("POWERS:LIMITS");
    command->add_option("--samples", options.samples, "N x N rays a pixel, for smooth edges (1)")
        ->check(CLI::Range(1, 8));
}

// CLI11's words, where they are less plain than they could be.
std::string describeParseError(const CLI::ParseError& error)
{
    const std::string message = error.what();
    const std::size_t repeated = message.find(": At Most 1 required but received");
    if (repeated != std::string::npos) return message.substr(0, repeated) + " is given more than once";
    if (message == "A subcommand is required") return "a command is required (kxhost --help lists them)";
    return message;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const std::string& selfPath)
{
    // A word where a command belongs that is no command: say so in those
    // terms, not as an unexpected argument.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-' &&
        std::find(std::begin(kCommands), std::end(kCommands), arguments[0]) == std::end(kCommands)) {
        std::fprintf(stderr, "kxhost: unknown command '%s' (kxhost --help lists them)\n", arguments[0].c_str());
        return kExitBadInput;
    }

    CLI::App app{"kxhost: a stand-in for the host that loads a plug-in file the way the host does, and validates, "
                 "evaluates or previews it.\nExit status: 0 done, 1 a check failed, 2 bad input (file, option or "
                 "line), 3 a system failure (output not written, memory or threads ran out).",
                 "kxhost"};
    // Options are --name on Windows too: a path such as /tmp/x.p (under
    // Wine) is a path, not an option. Set before the subcommands inherit it.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "kxhost " KX_VERSION);
    app.require_subcommand(1);
    ValidateOptions validate;
    EvalOptions eval;
    PreviewOptions preview;
    addValidate(app, validate);
    app.add_subcommand("list-checks", "list the checks with what each proves");
    addEval(app, eval);
    addPreview(app, preview);

    // CLI11 takes the words last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        const std::string where = chosen.empty() ? "" : chosen.front()->get_name() + ": ";
        std::fprintf(stderr, "kxhost: %s%s\n", where.c_str(), describeParseError(error).c_str());
        return kExitBadInput;
    }

    const std::string command = app.get_subcommands().front()->get_name();
    if (command == "validate") return runValidate(validate, selfPath);
    if (command == "list-checks") return runListChecks();
    if (command == "eval") return runEval(eval, selfPath);
    return runPreview(preview, selfPath);
}
