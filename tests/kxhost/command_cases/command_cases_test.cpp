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
void PrintTo(const CommandCase& row, std::ostream* out) {
    *out << row.name;
}

namespace {

std::string table_path;
std::vector<CommandCase> table_cases;

std::string without_carriage_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string report(const std::vector<std::string>& command, const ChildResult& result, const std::string& out) {
    std::ostringstream text;
    text << "command: " << shown_command(command) << "\nexit status: " << result.status_text() << "\nstdout:\n"
         << out << "\nstderr:\n"
         << without_carriage_returns(result.err);
    return text.str();
}

// A command that does not finish fails its row by its own limit, named,
// long before ctest's time limit for the row would end the runner.
std::string did_not_finish(const std::vector<std::string>& command, const ChildResult& result) {
    return "did not finish: " + shown_command(command) + " " + result.status_text();
}

void expect_patterns(const std::string& stream, const std::string& text, const std::vector<Pattern>& present,
                     const std::vector<Pattern>& absent, std::vector<std::string>& failures) {
    for (const Pattern& pattern : present) {
        if (!std::regex_search(text, pattern.regex)) failures.push_back(stream + " does not hold '" + pattern.written + "'");
    }
    for (const Pattern& pattern : absent) {
        if (std::regex_search(text, pattern.regex)) failures.push_back(stream + " holds '" + pattern.written + "'");
    }
}

class CommandCaseTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandCaseTest, Runs) {
    const CommandCase& row = GetParam();
    const std::string where = "case " + row.name + " (" + table_path + ":" + std::to_string(row.line) + ")\n";
    ChildOptions options;
    options.environment = row.environment;
    options.timeout_seconds = row.timeout_seconds;

    if (!row.before.empty()) {
        const ChildResult before = run_child(row.before, options);
        ASSERT_TRUE(before.exited_with(0)) << where << "preparing failed\n"
                                           << (before.timed_out ? did_not_finish(row.before, before) + "\n" : "")
                                           << report(row.before, before, before.out);
    }

    ChildOptions run_options = options;
    run_options.stdin_path = row.stdin_path;
    run_options.stdout_path = row.stdout_to;
    const ChildResult result = run_child(row.run, run_options);
    // Standard output sent to a file is what the file holds, unless it is a
    // device such as /dev/full.
    std::string out = result.out;
    struct stat info;
    if (!row.stdout_to.empty() && stat(row.stdout_to.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        read_whole_file(row.stdout_to, out);
    }
    out = without_carriage_returns(out);
    const std::string err = without_carriage_returns(result.err);

    std::vector<std::string> failures;
    if (result.timed_out) failures.push_back(did_not_finish(row.run, result));
    if (!result.exited_with(row.exit_status)) failures.push_back("expected exit status " + std::to_string(row.exit_status));
    expect_patterns("stdout", out, row.stdout_has, row.stdout_lacks, failures);
    expect_patterns("stderr", err, row.stderr_has, row.stderr_lacks, failures);
    if (!row.stdout_is.empty()) {
        std::string expected;
        if (!read_whole_file(row.stdout_is, expected)) {
            failures.push_back("cannot read " + row.stdout_is);
        } else if (out != expected) {
            failures.push_back("stdout differs from " + row.stdout_is + ":\n" + expected);
        }
    }
    if (!row.then.empty() && failures.empty()) {
        const ChildResult then = run_child(row.then, options);
        const std::string then_out = without_carriage_returns(then.out);
        std::vector<std::string> then_failures;
        if (then.timed_out) then_failures.push_back(did_not_finish(row.then, then));
        if (!then.exited_with(0)) then_failures.push_back("expected exit status 0");
        expect_patterns("stdout", then_out, row.then_stdout_has, {}, then_failures);
        for (const std::string& failure : then_failures) {
            failures.push_back("follow-up check: " + failure + "\n" + report(row.then, then, then_out));
        }
    }
    if (!failures.empty()) {
        std::string listed;
        for (const std::string& failure : failures) listed += failure + "\n";
        ADD_FAILURE() << where << listed << report(row.run, result, out);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandCaseTest, ::testing::ValuesIn(table_cases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return test_name_of(info.param.name); });

// Emptied whatever the modes inside it: a row may leave a folder it closed
// to test a permission.
bool make_fresh_folder(const std::string& path, std::string& problem) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
        fs::remove_all(path, error);
        if (error) {
            std::error_code ignored;
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (auto entry = fs::recursive_directory_iterator(path, ignored); entry != fs::recursive_directory_iterator();
                 entry.increment(ignored)) {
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

int usage(const std::string& problem) {
    std::cerr << "command_cases_test: " << problem
              << "\nusage: command_cases_test --table FILE [--row NAME] [--trait T]... [--place NAME=WORD]... "
                 "[--fresh-folder PATH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TableSettings settings;
    std::string row;
    std::string fresh_folder;
    std::vector<char*> left_for_googletest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.compare(0, 7, "--gtest") == 0) {
            left_for_googletest.push_back(argv[i]);
            continue;
        }
        if (i + 1 == argc) return usage(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--table") {
            table_path = value;
        } else if (option == "--row") {
            row = value;
        } else if (option == "--fresh-folder") {
            fresh_folder = value;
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
    if (table_path.empty()) return usage("--table is required");
    if (!fresh_folder.empty()) {
        std::string problem;
        if (!make_fresh_folder(fresh_folder, problem)) {
            std::cerr << "command_cases_test: " << problem << "\n";
            return 2;
        }
    }
    try {
        table_cases = read_command_table(table_path, settings);
    } catch (const std::exception& error) {
        std::cerr << "command_cases_test: " << error.what() << "\n";
        return 2;
    }
    if (!row.empty()) {
        std::vector<CommandCase> chosen;
        for (const CommandCase& candidate : table_cases) {
            if (candidate.name == row) chosen.push_back(candidate);
        }
        if (chosen.empty()) return usage("no row named '" + row + "' for this build in " + table_path);
        table_cases = chosen;
    }
    int count = static_cast<int>(left_for_googletest.size());
    left_for_googletest.push_back(nullptr);
    ::testing::InitGoogleTest(&count, left_for_googletest.data());
    return RUN_ALL_TESTS();
}
