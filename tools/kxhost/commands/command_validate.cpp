// kxhost validate MODULE [--trace] [--only-failed] [--json] [--check NAME] [--timeout SECONDS]
// kxhost list-checks [--json]
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "build_identity.h"
#include "check_runner.h"
#include "checks.h"
#include "commands.h"
#include "distance_service.h"
#include "message_text.h"
#include "module_identity.h"
#include "output_policy.h"
#include "plugin_identity_report.h"
#include "plugin_worker.h"

namespace {

// Keys in the order they are written.
using Json = nlohmann::ordered_json;

// One JSON document and a newline on standard output. Bytes that are not
// UTF-8 (a path, a name from the module) become U+FFFD, so that the
// document is always valid.
void printJson(const Json& document)
{
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// validate's document before any check ran: every key is always there.
Json validateDocument(const std::string& modulePath)
{
    Json document;
    document["kxhost"] = buildIdentity().version;
    document["commit"] = buildIdentity().commit;
    document["release"] = buildIdentity().release;
    document["module"] = modulePath.empty() ? Json(nullptr) : Json(modulePath);
    document["plugin"] = nullptr;
    document["checks"] = Json::array();
    document["passed"] = 0;
    document["failed"] = 0;
    document["error"] = nullptr;
    return document;
}

// The plug-in file's build, as validate's JSON gives it: null for a file
// that names none.
Json pluginDocument(const ModuleIdentity& plugin)
{
    if (!plugin.present) return nullptr;
    Json document;
    document["version"] = plugin.version;
    document["commit"] = plugin.commit;
    document["release"] = plugin.build == "release";
    document["build"] = plugin.build;
    document["same_build_as_kxhost"] = sameBuildAsKxhost(plugin);
    return document;
}

class ValidateRun {
public:
    ValidateRun(const ValidateOptions& options, const std::string& selfPath)
        : options_(options), selfPath_(selfPath), document_(validateDocument(options.modulePath))
    {}

    int run()
    {
        // The report would go into the plug-in file.
        const StreamOnPlugin stream = standardStreamOnPlugin(options_.modulePath);
        if (stream == StreamOnPlugin::StandardOutput) {
            std::fprintf(stderr, "kxhost: %s: %s\n", shownPath().c_str(), describeStreamOnPlugin(stream).c_str());
            return kExitBadInput;
        }
        if (stream == StreamOnPlugin::StandardError) {
            // Nothing on standard error; with --json the document still says why.
            if (options_.json) {
                document_["error"] = shownPath() + ": " + describeStreamOnPlugin(stream);
                printJson(document_);
            }
            return kExitBadInput;
        }
        const std::string& only = options_.check;
        if (!only.empty() && findCheck(only) == nullptr) {
            return stop(kExitBadInput, "--check: no check named '" + messageText(only, quoting::kOneLine.upTo(60)) +
                                           "' (kxhost list-checks shows them)");
        }
        // A file that does not load at all is bad input, not a failed check:
        // the worker's load probe tells (within the checks' time limit).
        {
            PluginWorker worker;
            std::string error;
            if (!worker.start(selfPath_, error)) return stop(kExitSystemFailure, shownPath() + ": " + error);
            bool systemFailure = false;
            const std::string why = probeInWorker(worker, options_.modulePath, options_.timeoutSeconds, systemFailure);
            if (!why.empty()) return stop(systemFailure ? kExitSystemFailure : kExitBadInput, shownPath() + ": " + why);
        }
        // The report names the build that made it, and the build of the
        // plug-in file (which may come from another commit).
        ModuleIdentity plugin;
        std::string identityError;
        if (!readModuleIdentityFromPath(options_.modulePath, plugin, identityError)) {
            return stop(kExitBadInput, shownPath() + ": " + identityError);
        }
        if (options_.json) {
            document_["plugin"] = pluginDocument(plugin);
        } else {
            std::printf("%s; %s\n", versionLine().c_str(), pluginLine(plugin).c_str());
        }
        for (const Check& check : allChecks()) {
            if (!only.empty() && only != check.name) continue;
            const CheckOutcome outcome =
                runCheckInChild(selfPath_, check.name, options_.modulePath, options_.trace, options_.timeoutSeconds);
            if (outcome.systemFailure) {
                return stop(kExitSystemFailure,
                            shownPath() + ": " + check.name + ": " + messageText(outcome.detail, quoting::kOneLine));
            }
            report(check, outcome);
        }
        if (options_.json) {
            printJson(document_);
        } else {
            std::printf("%d passed, %d failed\n", passed_, failed_);
        }
        return failed_ == 0 ? kExitOk : kExitFailed;
    }

    // Ends the run with one line on standard error, and with --json the
    // document so far with the error in it.
    int stop(int status, const std::string& message)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "kxhost: %s\n", message.c_str());
        if (options_.json) {
            document_["error"] = message;
            printJson(document_);
        }
        return status;
    }

private:
    std::string shownPath() const { return messageText(options_.modulePath, quoting::kOneLine); }

    void report(const Check& check, const CheckOutcome& outcome)
    {
        if (outcome.passed)
            ++passed_;
        else
            ++failed_;
        if (options_.json) {
            document_["passed"] = passed_;
            document_["failed"] = failed_;
        }
        if (options_.onlyFailed && outcome.passed) return;
        const std::string detail = outcome.passed ? "" : messageText(outcome.detail, quoting::kOneLine);
        if (options_.json) {
            Json entry;
            entry["name"] = check.name;
            entry["group"] = check.group;
            entry["outcome"] = outcome.passed ? "passed" : "failed";
            entry["message"] = detail;
            if (!outcome.passed && !outcome.output.empty()) entry["output"] = outcome.output;
            if (options_.trace) entry["trace"] = outcome.trace;
            document_["checks"].push_back(entry);
            return;
        }
        if (options_.trace) {
            std::printf("%s: trace\n%s", check.name, outcome.trace.c_str());
        }
        if (outcome.passed) {
            std::printf("PASS %s\n", check.name);
        } else {
            std::printf("FAIL %s: %s\n", check.name, detail.c_str());
        }
        std::fflush(stdout);
    }

    const ValidateOptions& options_;
    const std::string& selfPath_;
    Json document_;
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace

namespace {

Json listChecksDocument()
{
    Json document;
    document["kxhost"] = buildIdentity().version;
    document["checks"] = Json::array();
    document["error"] = nullptr;
    return document;
}

}  // namespace

int runListChecks(bool json)
{
    if (json) {
        Json document = listChecksDocument();
        for (const Check& check : allChecks()) {
            document["checks"].push_back(
                Json{{"name", check.name}, {"group", check.group}, {"description", check.description}});
        }
        printJson(document);
        return kExitOk;
    }
    for (const Check& check : allChecks()) {
        std::printf("%-34s %-12s %s\n", check.name, check.group, check.description);
    }
    return kExitOk;
}

int runValidate(const ValidateOptions& options, const std::string& selfPath)
{
    ValidateRun run(options, selfPath);
    // With --json even kxhost's own failures end in the one document.
    try {
        return run.run();
    } catch (const std::bad_alloc&) {
        return run.stop(kExitSystemFailure, "validate: out of memory");
    } catch (const std::exception& error) {
        return run.stop(kExitSystemFailure, std::string("validate: ") + error.what());
    }
}

void printValidateError(const std::string& modulePath, const std::string& message)
{
    Json document = validateDocument(modulePath);
    document["error"] = message;
    printJson(document);
}

void printListChecksError(const std::string& message)
{
    Json document = listChecksDocument();
    document["error"] = message;
    printJson(document);
}

void printValidateHelp(const std::string& help)
{
    Json document = validateDocument(std::string());
    document["help"] = help;
    printJson(document);
}

void printListChecksHelp(const std::string& help)
{
    Json document = listChecksDocument();
    document["help"] = help;
    printJson(document);
}
