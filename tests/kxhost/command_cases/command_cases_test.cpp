// Runs the rows of the command-line table, one test each, and names the
// failing row with its command, exit status and output.
//
//   command_cases_test --table FILE [--row NAME] [--trait T]... [--place NAME=WORD]...
//                      [--fresh-folder PATH]
//
// --place gives the word a placeholder stands for; a name given more than
// once stands for several words (a program started through an emulator).
// Without --row every row for the build's traits runs. --fresh-folder
// empties PATH (or makes it) before the rows run: a row's own output
// folder, so that nothing an earlier or a failed run left there, nor a
// row running beside it, is in its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include "child_process.h"
#include "command_table.h"

// GoogleTest shows a failing parameter by this.
void PrintTo(const CommandCase& row, std::ostream* out)
{
    *out << row.name;
}

namespace {

std::string tablePath;
std::vector<CommandCase> tableCases;

std::string withoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool readWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string report(const std::vector<std::string>& command, const ChildResult& result, const std::string& out)
{
    std::ostringstream text;
    text << "command: " << shownCommand(command) << "\nexit status: " << result.statusText() << "\nstdout:\n"
         << out << "\nstderr:\n"
         << withoutCarriageReturns(result.err);
    return text.str();
}

// A command that does not finish fails its row by its own limit, named,
// long before ctest's time limit for the row would end the runner.
std::string didNotFinish(const std::vector<std::string>& command, const ChildResult& result)
{
    return "did not finish: " + shownCommand(command) + " " + result.statusText();
}

void expectPatterns(const std::string& stream, const std::string& text, const std::vector<Pattern>& present,
                    const std::vector<Pattern>& absent, std::vector<std::string>& failures)
{
    for (const Pattern& pattern : present) {
        if (!std::regex_search(text, pattern.regex))
            failures.push_back(stream + " does not hold '" + pattern.written + "'");
    }
    for (const Pattern& pattern : absent) {
        if (std::regex_search(text, pattern.regex)) failures.push_back(stream + " holds '" + pattern.written + "'");
    }
}

class CommandCaseTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandCaseTest, Runs)
{
    const CommandCase& row = GetParam();
    const std::string where = "case " + row.name + " (" + tablePath + ":" + std::to_string(row.line) + ")\n";
    ChildOptions options;
    options.environment = row.environment;
    options.timeoutSeconds = row.timeoutSeconds;

    if (!row.before.empty()) {
        const ChildResult before = runChild(row.before, options);
        ASSERT_TRUE(before.exitedWith(0)) << where << "preparing failed\n"
                                          << (before.timedOut ? didNotFinish(row.before, before) + "\n" : "")
                                          << report(row.before, before, before.out);
    }

    ChildOptions runOptions = options;
    runOptions.stdinPath = row.stdinPath;
    runOptions.stdoutPath = row.stdoutTo;
    const ChildResult result = runChild(row.run, runOptions);
    // Standard output sent to a file is what the file holds, unless it is a
    // device such as /dev/full.
    std::string out = result.out;
    struct stat info;
    if (!row.stdoutTo.empty() && stat(row.stdoutTo.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        readWholeFile(row.stdoutTo, out);
    }
    out = withoutCarriageReturns(out);
    const std::string err = withoutCarriageReturns(result.err);

    std::vector<std::string> failures;
    if (result.timedOut) failures.push_back(didNotFinish(row.run, result));
    if (!result.exitedWith(row.exitStatus))
        failures.push_back("expected exit status " + std::to_string(row.exitStatus));
    expectPatterns("stdout", out, row.stdoutHas, row.stdoutLacks, failures);
    expectPatterns("stderr", err, row.stderrHas, row.stderrLacks, failures);
    if (!row.stdoutIs.empty()) {
        std::string expected;
        if (!readWholeFile(row.stdoutIs, expected)) {
            failures.push_back("cannot read " + row.stdoutIs);
        } else if (out != expected) {
            failures.push_back("stdout differs from " + row.stdoutIs + ":\n" + expected);
        }
    }
    if (!row.then.empty() && failures.empty()) {
        const ChildResult then = runChild(row.then, options);
        const std::string thenOut = withoutCarriageReturns(then.out);
        std::vector<std::string> thenFailures;
        if (then.timedOut) thenFailures.push_back(didNotFinish(row.then, then));
        if (!then.exitedWith(0)) thenFailures.push_back("expected exit status 0");
        expectPatterns("stdout", thenOut, row.thenStdoutHas, {}, thenFailures);
        for (const std::string& failure : thenFailures) {
            failures.push_back("follow-up check: " + failure + "\n" + report(row.then, then, thenOut));
        }
    }
    if (!failures.empty()) {
        std::string listed;
        for (const std::string& failure : failures) listed += failure + "\n";
        ADD_FAILURE() << where << listed << report(row.run, result, out);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandCaseTest, ::testing::ValuesIn(tableCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return testNameOf(info.param.name); });

// Emptied whatever the modes inside it: a row may leave a folder it closed
// to test a permission.
bool makeFreshFolder(const std::string& path, std::string& problem)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
        fs::remove_all(path, error);
        if (error) {
            std::error_code ignored;
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (auto entry = fs::recursive_directory_iterator(path, ignored);
                 entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
                if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
                    fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
                }
            }
            error.clear();
            fs::remove_all(path, error);
        }
        if (error) {
            problem = "cannot empty " + path + ": " + error.message();
            return false;
        }
    }
    fs::create_directories(path, error);
    if (error) {
        problem = "cannot make " + path + ": " + error.message();
        return false;
    }
    return true;
}

int usage(const std::string& problem)
{
    std::cerr << "command_cases_test: " << problem
              << "\nusage: command_cases_test --table FILE [--row NAME] [--trait T]... [--place NAME=WORD]... "
                 "[--fresh-folder PATH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    TableSettings settings;
    std::string row;
    std::string freshFolder;
    std::vector<char*> leftForGoogletest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.compare(0, 7, "--gtest") == 0) {
            leftForGoogletest.push_back(argv[i]);
            continue;
        }
        if (i + 1 == argc) return usage(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--table") {
            tablePath = value;
        } else if (option == "--row") {
            row = value;
        } else if (option == "--fresh-folder") {
            freshFolder = value;
        } else if (option == "--trait") {
            settings.traits.insert(value);
        } else if (option == "--place") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos) return usage("--place expects NAME=WORD, got '" + value + "'");
            settings.places[value.substr(0, equals)].push_back(value.substr(equals + 1));
        } else {
            return usage("unknown option " + option);
        }
    }
    if (tablePath.empty()) return usage("--table is required");
    if (!freshFolder.empty()) {
        std::string problem;
        if (!makeFreshFolder(freshFolder, problem)) {
            std::cerr << "command_cases_test: " << problem << "\n";
            return 2;
        }
    }
    try {
        tableCases = readCommandTable(tablePath, settings);
    } catch (const std::exception& error) {
        std::cerr << "command_cases_test: " << error.what() << "\n";
        return 2;
    }
    if (!row.empty()) {
        std::vector<CommandCase> chosen;
        for (const CommandCase& candidate : tableCases) {
            if (candidate.name == row) chosen.push_back(candidate);
        }
        if (chosen.empty()) return usage("no row named '" + row + "' for this build in " + tablePath);
        tableCases = chosen;
    }
    int count = static_cast<int>(leftForGoogletest.size());
    leftForGoogletest.push_back(nullptr);
    ::testing::InitGoogleTest(&count, leftForGoogletest.data());
    return RUN_ALL_TESTS();
}
