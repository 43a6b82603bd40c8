// Lists the rows of the command-line table that a build runs, as the
// runner reads them, one a line: "NAME SECONDS" (the row's time limit,
// rounded up). CMake registers one ctest test a row from this list, so
// that the table has one reader; a record the runner cannot read stops the
// configuration with the runner's own message.
//
//   command_table_rows --table FILE [--trait T]... [--place NAME=WORD]...
//
// The options are the runner's; a placeholder's words need not be final
// (only how many words it stands for matters here).
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "command_table.h"

int main(int argc, char** argv)
{
    TableSettings settings;
    std::string table;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--table") {
            table = value;
        } else if (option == "--trait") {
            settings.traits.insert(value);
        } else if (option == "--place") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "command_table_rows: --place expects NAME=WORD, got '%s'\n", value.c_str());
                return 2;
            }
            settings.places[value.substr(0, equals)].push_back(value.substr(equals + 1));
        } else {
            std::fprintf(stderr, "command_table_rows: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (table.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: command_table_rows --table FILE [--trait T]... [--place NAME=WORD]...\n");
        return 2;
    }
    try {
        for (const CommandCase& row : readCommandTable(table, settings)) {
            std::printf("%s %.0f\n", row.name.c_str(), std::ceil(row.timeoutSeconds));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
