#include "command_line_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "build_identity.h"
#include "commands.h"

namespace {

// A double that is a finite number: "nan" and "inf" would make no image and
// no sense as a time.
CLI::Validator finiteNumber()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (text.empty()) return std::string("a number is missing");
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) {
                return "'" + text + "' is not a finite number";
            }
            return std::string();
        },
        "");
}

// A whole number within [minimum, maximum], judged on the text itself, so
// that "2.0" is told it is no whole number rather than out of range.
CLI::Validator wholeNumberIn(long minimum, long maximum)
{
    return CLI::Validator(
        [=](std::string& text) {
            long value = 0;
            if (text.empty()) return std::string("a number is missing");
            const bool digits = !text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos;
            if (!digits || !CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a whole number";
            if (value < minimum || value > maximum) {
                return text + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum);
            }
            return std::string();
        },
        "");
}

// One side of --grid: comma-separated finite numbers.
CLI::Validator finiteNumberList()
{
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty()) return std::string("a list of numbers is missing");
            for (std::string number : CLI::detail::split(text, ',')) {
                double value = 0.0;
                if (number.empty()) return std::string("a number is missing");
                if (!CLI::detail::lexical_cast(number, value) || !std::isfinite(value)) {
                    return "'" + number + "' is not a finite number";
                }
            }
            return std::string();
        },
        "");
}

std::vector<double> numbersOf(const std::string& list)
{
    std::vector<double> numbers;
    for (const std::string& number : CLI::detail::split(list, ',')) {
        double value = 0.0;
        CLI::detail::lexical_cast(number, value);
        numbers.push_back(value);
    }
    return numbers;
}

// An empty value where a value of `form` belongs (--size ""), said as
// CLI11's "--size=" is.
CLI::Validator notEmpty(const std::string& form)
{
    return CLI::Validator(
        [=](std::string& text) { return text.empty() ? "expected " + form + ", got nothing" : std::string(); }, "");
}

// A day at most: far beyond any check, and well inside the clock's range.
// A millisecond at least: the runner's clock counts in milliseconds, and a
// shorter limit would fail every check for no fault of the module's.
constexpr double kLongestTimeoutSeconds = 86400.0;
constexpr double kShortestTimeoutSeconds = 0.001;

CLI::Validator timeoutRange()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (text.empty()) return std::string("a number is missing");
            if (!CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a number";
            if (!(value >= kShortestTimeoutSeconds && value <= kLongestTimeoutSeconds)) {
                return text + " is outside " + CLI::detail::to_string(kShortestTimeoutSeconds) + " to " +
                       CLI::detail::to_string(kLongestTimeoutSeconds) + " seconds";
            }
            return std::string();
        },
        "");
}

// A vertical field of view that makes a picture.
CLI::Validator fieldOfViewRange()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (text.empty()) return std::string("a number is missing");
            if (!CLI::detail::lexical_cast(text, value)) return "'" + text + "' is not a number";
            if (!(value > 0.0 && value < 180.0)) {
                return text + " is not between 0 and 180 degrees";
            }
            return std::string();
        },
        "");
}

// "640x480", as --size takes it.
std::string sizeText(ImageSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The options whose value is several numbers in one word, and what the
// word must look like.
struct ValueForm {
    const char* option;
    const char* form;
    const char* unit;  // what a part is called in "got 3 numbers"
};
const ValueForm kValueForms[] = {
    {"--size", "WIDTHxHEIGHT", "number"},
    {"--camera", "6 comma-separated numbers", "number"},
    {"--grid", "POWERS:LIMITS", "part"},
};

// The help's option lines: the value's form and the default, as CLI11
// writes them ("--timeout SECONDS=60"), without its own notes on how the
// value is parsed (" x 2" for a value of two parts).
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override
    {
        std::string text;
        if (option->get_type_size() != 0) {
            if (!option->get_type_name().empty()) text += " " + get_label(option->get_type_name());
            if (!option->get_default_str().empty()) text += "=" + option->get_default_str();
            if (option->get_required()) text += " " + get_label("REQUIRED");
        }
        if (!option->get_excludes().empty()) {
            text += " " + get_label("Excludes") + ":";
            for (const CLI::Option* other : option->get_excludes()) text += " " + other->get_name();
        }
        return text;
    }
};

// A flag given twice is named, as an option given twice is.
CLI::Option* addFlagOnce(CLI::App* command, const std::string& name, bool& value, const std::string& description)
{
    return command->add_flag(name, value, description)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

CLI::App* addValidate(CLI::App& app, ValidateOptions& options)
{
    CLI::App* command =
        app.add_subcommand("validate", "run every conformance check on the plug-in file, each in a child process");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    addFlagOnce(command, "--trace", options.trace, "print every call between host and module");
    addFlagOnce(command, "--only-failed", options.onlyFailed, "leave out the checks that pass");
    addFlagOnce(command, "--json", options.json, "print the results as one JSON document");
    command->add_option("--check", options.check, "run only the check of this name (kxhost list-checks)")
        ->type_name("NAME");
    command->add_option("--timeout", options.timeoutSeconds, "time limit of each check")
        ->check(timeoutRange())
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

CLI::App* addEval(CLI::App& app, EvalOptions& options)
{
    CLI::App* command = app.add_subcommand(
        "eval", "read \"x y z\" or \"x y z N Iterations\" lines on standard input, print Distance for each");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    addFlagOnce(command, "--trace", options.trace, "print every call between host and module");
    command->add_option("--load-timeout", options.loadTimeoutSeconds, "time limit for loading the plug-in file")
        ->check(timeoutRange())
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

CLI::App* addPreview(CLI::App& app, PreviewOptions& options, std::vector<std::string>& gridParts, CLI::Option*& output)
{
    CLI::App* command =
        app.add_subcommand("preview", "render the fractal by sphere tracing the node's Distance output");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    output = command->add_option("-o,--output", options.outputPath, "the PNG file to write")->type_name("FILE.png");
    command
        ->add_option("--size", options.size,
                     "image size, or tile size with --grid (" + sizeText(kDefaultTileSize) + " there)")
        ->delimiter('x')
        ->expected(2)
        ->check(notEmpty("WIDTHxHEIGHT"))
        ->check(wholeNumberIn(1, 8192))
        ->type_name("WxH")
        ->default_str(sizeText(kDefaultImageSize));
    CLI::Option* power = command->add_option("--power", options.power, "the node's N")
                             ->check(finiteNumber())
                             ->type_name("N")
                             ->capture_default_str();
    CLI::Option* iterations = command->add_option("--iterations", options.iterations, "the node's Iterations")
                                  ->check(finiteNumber())
                                  ->type_name("I")
                                  ->capture_default_str();
    command->add_option("--camera", options.camera, "eye and target")
        ->delimiter(',')
        ->expected(6)
        ->check(notEmpty("6 comma-separated numbers"))
        ->check(finiteNumber())
        ->type_name("EX,EY,EZ,TX,TY,TZ");
    command->add_option("--threads", options.threads, "threads to render with (one a core)")
        ->check(wholeNumberIn(1, 1024))
        ->type_name("T");
    // The grid gives every tile its own N and Iterations: --power and
    // --iterations beside it would be ignored, so they are refused.
    command->add_option("--grid", gridParts, "a labelled contact sheet, one tile per power and limit")
        ->delimiter(':')
        ->expected(2)
        ->check(notEmpty("POWERS:LIMITS"))
        ->check(finiteNumberList())
        ->excludes(power)
        ->excludes(iterations)
        ->type_name("POWERS:LIMITS");
    command->add_option("--samples", options.samples, "N x N rays a pixel, for smooth edges")
        ->check(wholeNumberIn(1, 8))
        ->type_name("N")
        ->capture_default_str();
    addFlagOnce(command, "--floor", options.floor, "a ground plane under the fractal that takes its shadow");
    command->add_option("--fov", options.fieldOfViewDegrees, "vertical field of view")
        ->check(fieldOfViewRange())
        ->type_name("DEGREES")
        ->capture_default_str();
    addFlagOnce(command, "--label", options.label, "label the image with the N and Iterations the node renders");
    command->add_option("--load-timeout", options.loadTimeoutSeconds, "time limit for loading the plug-in file")
        ->check(timeoutRange())
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

CLI::App* addOvershoot(CLI::App& app, OvershootOptions& options)
{
    CLI::App* command =
        app.add_subcommand("overshoot", "measure how often a step of factor x Distance would pass through the surface");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    command->add_option("--power", options.power, "the node's N")
        ->check(finiteNumber())
        ->type_name("N")
        ->capture_default_str();
    command->add_option("--iterations", options.iterations, "the node's Iterations")
        ->check(finiteNumber())
        ->type_name("I")
        ->capture_default_str();
    command->add_option("--points", options.points, "points near the surface")
        ->check(wholeNumberIn(1, 100000))
        ->type_name("P")
        ->capture_default_str();
    command->add_option("--load-timeout", options.loadTimeoutSeconds, "time limit for loading the plug-in file")
        ->check(timeoutRange())
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

// Half the side of the cube a mesh fills: large enough to hold a cell that
// the plug-in can tell apart from its neighbours, and small enough that
// the far nodes are still numbers the node answers (beyond a few hundred
// Distance is 10000 everywhere).
CLI::Validator meshBoundsRange()
{
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !(value >= 0.001 && value <= 1000.0)) {
                return text + " is outside 0.001 to 1000";
            }
            return std::string();
        },
        "");
}

CLI::App* addMesh(CLI::App& app, MeshOptions& options)
{
    CLI::App* command = app.add_subcommand(
        "mesh", "write the surface where the node's Distance changes sign as a closed mesh (PLY or OBJ)");
    command->add_option("MODULE", options.modulePath, "the plug-in file")->required();
    command->add_option("-o,--output", options.outputPath, "the mesh file to write, .ply or .obj")->type_name("FILE");
    command->add_option("--power", options.power, "the node's N")
        ->check(finiteNumber())
        ->type_name("N")
        ->capture_default_str();
    command->add_option("--iterations", options.iterations, "the node's Iterations")
        ->check(finiteNumber())
        ->type_name("I")
        ->capture_default_str();
    command->add_option("--resolution", options.resolution, "grid cells an axis")
        ->check(wholeNumberIn(16, 4096))
        ->type_name("R")
        ->capture_default_str();
    command
        ->add_option("--bounds", options.bounds,
                     "the cube [-B, B]^3 to mesh in (the fractal's measured radius and two cells)")
        ->check(meshBoundsRange())
        ->type_name("B");
    command->add_option("--threads", options.threads, "threads to evaluate with (one a core)")
        ->check(wholeNumberIn(1, 1024))
        ->type_name("T");
    command->add_option("--load-timeout", options.loadTimeoutSeconds, "time limit for loading the plug-in file")
        ->check(timeoutRange())
        ->type_name("SECONDS")
        ->capture_default_str();
    return command;
}

// CLI11's words, where they are less plain than they could be.
std::string describeParseError(const CLI::ParseError& error)
{
    const std::string message = error.what();
    const std::size_t repeated = message.find(": At Most 1 required but received");
    if (repeated != std::string::npos) return message.substr(0, repeated) + " is given more than once";
    if (message == "A subcommand is required") return "a command is required (kxhost --help lists them)";
    // A value of the wrong shape: what it must look like, and how many
    // parts it had ("At least 6 required but received 3", "1 required
    // FLOAT missing" for an empty value).
    for (const ValueForm& value : kValueForms) {
        const std::string name = std::string(value.option) + ": ";
        if (error.get_name() != "ArgumentMismatch" || message.compare(0, name.size(), name) != 0) continue;
        const std::size_t received = message.find("received ");
        std::string got = "nothing";
        if (received != std::string::npos) {
            const std::string count = message.substr(received + 9);
            got = count + " " + value.unit + (count == "1" ? "" : "s");
        }
        if (message.find(" missing") != std::string::npos) got = "nothing";
        return name + "expected " + value.form + ", got " + got;
    }
    const std::size_t excludes = message.find(" excludes ");
    if (error.get_name() == "ExcludesError" && excludes != std::string::npos) {
        return message.substr(0, excludes) + " and " + message.substr(excludes + 10) +
               " cannot be given together (the grid gives each tile its own N and Iterations)";
    }
    return message;
}

// Arguments no option or command took, in the order given (CLI11's own
// message lists them last first).
std::string describeExtras(const std::vector<std::string>& extras)
{
    std::string text =
        extras.size() > 1 ? "The following arguments were not expected:" : "The following argument was not expected:";
    for (const std::string& extra : extras) text += " " + extra;
    return text;
}

struct Command {
    CLI::App* app;
    std::function<int()> run;
};

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, const std::string& selfPath)
{
    CLI::App app{"kxhost: a stand-in for the host that loads a plug-in file the way the host does, and validates, "
                 "evaluates or previews it.\nExit status: 0 done, 1 a check failed, 2 bad input (file, option or "
                 "line), 3 a system failure (output not written, memory or threads ran out).",
                 "kxhost"};
    // Options are --name on Windows too: a path such as /tmp/x.p (under
    // Wine) is a path, not an option. Set before the subcommands inherit it.
    app.allow_windows_style_options(false);
    app.formatter(std::make_shared<HelpFormatter>());
    // Left over arguments are collected, to be named in the order given.
    app.allow_extras();
    app.set_version_flag("--version", versionLine());
    app.require_subcommand(1);
    ValidateOptions validate;
    EvalOptions eval;
    PreviewOptions preview;
    OvershootOptions overshoot;
    MeshOptions mesh;
    std::vector<std::string> gridParts;
    CLI::Option* outputOption = nullptr;
    bool listJson = false;
    CLI::App* listChecks = app.add_subcommand("list-checks", "list the checks with what each proves");
    addFlagOnce(listChecks, "--json", listJson, "print the list as one JSON document");
    // Each command's name is written once, where it is added.
    const std::vector<Command> commands = {
        {addValidate(app, validate), [&] { return runValidate(validate, selfPath); }},
        {listChecks, [&] { return runListChecks(listJson); }},
        {addEval(app, eval), [&] { return runEval(eval, selfPath); }},
        {addPreview(app, preview, gridParts, outputOption), [&] { return runPreview(preview, selfPath); }},
        {addOvershoot(app, overshoot), [&] { return runOvershoot(overshoot, selfPath); }},
        {addMesh(app, mesh), [&] { return runMesh(mesh, selfPath); }},
    };
    // validate --json promises one JSON document whatever happens, a bad
    // command line included.
    // So does list-checks --json.
    const bool jsonAsked = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    const bool validateJson = jsonAsked && !arguments.empty() && arguments[0] == "validate";
    const bool listJsonAsked = jsonAsked && !arguments.empty() && arguments[0] == "list-checks";
    const auto usageError = [&](const std::string& message) {
        std::fprintf(stderr, "kxhost: %s\n", message.c_str());
        if (validateJson) printValidateError(validate.modulePath, message);
        if (listJsonAsked) printListChecksError(message);
        return kExitBadInput;
    };

    // A word where a command belongs that is no command: say so in those
    // terms, not as an unexpected argument.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-' &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const Command& command) { return command.app->get_name() == arguments[0]; })) {
        std::fprintf(stderr, "kxhost: unknown command '%s' (kxhost --help lists them)\n", arguments[0].c_str());
        return kExitBadInput;
    }
    if (arguments.size() > 1 && std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        return usageError("--version takes no other arguments");
    }

    // CLI11 takes the words last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    const auto where = [&] {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        return chosen.empty() ? std::string() : chosen.front()->get_name() + ": ";
    };
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& request) {
        // With --json the help is in the one document standard output holds.
        if (validateJson) {
            printValidateHelp(app.help());
            return kExitOk;
        }
        if (listJsonAsked) {
            printListChecksHelp(app.help());
            return kExitOk;
        }
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        // A value of several numbers given twice ("--size 10x10 --size
        // 20x20") reaches CLI11 as one value of twice the numbers.
        for (const ValueForm& value : kValueForms) {
            const std::string name = value.option;
            const auto given = std::count_if(arguments.begin(), arguments.end(), [&](const std::string& word) {
                return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
            });
            if (given > 1 && error.get_name() == "ArgumentMismatch") {
                return usageError(where() + value.option + " is given more than once");
            }
        }
        return usageError(where() + describeParseError(error));
    }
    const std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) return usageError(where() + describeExtras(extras));
    // -o "" is a name given empty, not a missing option.
    if (outputOption->count() > 0 && preview.outputPath.empty()) {
        return usageError(where() + "-o: the output's name is empty");
    }
    if (gridParts.size() == 2) {
        preview.gridPowers = numbersOf(gridParts[0]);
        preview.gridLimits = numbersOf(gridParts[1]);
    }

    for (const Command& command : commands) {
        if (command.app->parsed()) return command.run();
    }
    return kExitBadInput;
}
