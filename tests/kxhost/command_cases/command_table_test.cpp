// The table's own rules: what a pattern, a placeholder and a quoted word
// mean, which records a build runs, and that a mistake names its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "command_table.h"

namespace {

class CommandTableTest : public ::testing::Test {
protected:
    std::vector<CommandCase> read(const std::string& text, std::set<std::string> traits = {"posix", "unsanitized"})
    {
        std::ofstream(path_, std::ios::binary) << text;
        TableSettings settings;
        settings.places = {{"kxhost", {"wine", "kxhost.exe"}}, {"out", {"/tmp/o"}}, {"version", {"0.1.0"}}};
        settings.traits = traits;
        return readCommandTable(path_, settings);
    }
    std::string errorOf(const std::string& text)
    {
        try {
            read(text);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no error";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    const std::string path_ = ::testing::TempDir() + "command_table_test.txt";
};

bool holds(const CommandCase& row, const std::string& text)
{
    return std::regex_search(text, row.stdoutHas.at(0).regex);
}

TEST_F(CommandTableTest, DotMatchesNewlinesButNotInsideBracketsOrEscaped)
{
    const std::vector<CommandCase> rows = read("case any\n    run: x\n    exit: 0\n    stdout: ^a.*b$\n"
                                               "case bracket\n    run: x\n    exit: 0\n    stdout: ^a[.]b$\n"
                                               "case escaped\n    run: x\n    exit: 0\n    stdout: ^a\\.b$\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(holds(rows[0], "a\n\nb"));
    EXPECT_FALSE(holds(rows[1], "a\nb"));
    EXPECT_TRUE(holds(rows[1], "a.b"));
    EXPECT_FALSE(holds(rows[2], "a\nb"));
    EXPECT_FALSE(holds(rows[2], "axb"));
}

TEST_F(CommandTableTest, PlaceholdersMatchTheirTextLiterallyBracesOtherwiseCountOrAreEscaped)
{
    const std::vector<CommandCase> rows = read("case version\n    run: x\n    exit: 0\n    stdout: ^kxhost {version}$\n"
                                               "case count\n    run: x\n    exit: 0\n    stdout: ^7{3}$\n"
                                               "case brace\n    run: x\n    exit: 0\n    stdout: ^\\{\"a\"\\}\\x20$\n");
    EXPECT_TRUE(holds(rows[0], "kxhost 0.1.0"));
    EXPECT_FALSE(holds(rows[0], "kxhost 0x1y0"));
    EXPECT_TRUE(holds(rows[1], "777"));
    EXPECT_FALSE(holds(rows[1], "7777"));
    EXPECT_TRUE(holds(rows[2], "{\"a\"} "));
}

TEST_F(CommandTableTest, WordsQuotesAndPlaceholdersOfSeveralWords)
{
    const std::vector<CommandCase> rows =
        read("case words\n    run: {kxhost} eval {out}/a.p \"two words\" 'it''s' \"say \\\"hi\\\"\" ''\n    exit: 0\n");
    const std::vector<std::string> expected = {"wine",      "kxhost.exe", "eval",       "/tmp/o/a.p",
                                               "two words", "its",        "say \"hi\"", ""};
    EXPECT_EQ(rows.at(0).run, expected);
    EXPECT_NE(errorOf("case inside\n    run: sh -c \"exec {kxhost}\"\n    exit: 0\n")
                  .find(":2: {kxhost} stands for several words"),
              std::string::npos);
}

TEST_F(CommandTableTest, OnlyOnAndPlatformFieldsChooseByTraits)
{
    // A record that a build does not run is read there too, but a
    // placeholder of several words inside a word is no mistake in it.
    const std::string table =
        "case everywhere\n    run: x\n    exit (posix): 1\n    exit (windows): 2\n"
        "case sanitized_only\n    run: sh -c \"exec {kxhost}\"\n    only on: posix sanitized\n    exit: 0\n";
    const std::vector<CommandCase> posix = read(table);
    ASSERT_EQ(posix.size(), 1u);
    EXPECT_EQ(posix[0].exitStatus, 1);
    const std::vector<CommandCase> windows = read(table, {"windows", "unsanitized"});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].exitStatus, 2);
    EXPECT_NE(
        errorOf("case a\n    run: x\n    exit: 0\n    only on: posix\n    stdout (posix): (\n").find(":5: pattern"),
        std::string::npos);
    EXPECT_THROW(read(table, {"posix", "sanitized"}), std::runtime_error);  // where it runs, it is one
}

TEST_F(CommandTableTest, MistakesNameTheirLine)
{
    const struct {
        const char* table;
        const char* error;
    } rows[] = {
        {"case a\n    run: x\n    exit: 0\n    stdot: y\n", ":4: unknown field \"stdot\""},
        {"case a\n    run: x\n", ":1: case a has no exit:"},
        {"case a\n    exit: 0\n", ":1: case a has no run:"},
        {"case a\n    run: x\n    exit: 0\n\ncase b\n    stdout: y\n    exit: 0\n", ":5: case b has no run:"},
        // Also where the record would not run: the mistake shows on every build.
        {"case a\n    only on: windows\n    exit: 0\n", ":1: case a has no run:"},
        {"case a\n    only on: windows\n    run: x\n", ":1: case a has no exit:"},
        {"case a\n    run (windows): x\n    exit: 0\n", ":1: case a has no run: for this build"},
        {"case a\n    run: x\n    exit: 0\ncase a\n    run: x\n    exit: 0\n", ":4: a second case named a"},
        {"case a-b\n    run: x\n    exit: 0\ncase a_b\n    run: x\n    exit: 0\n", ":4: case a_b differs from another"},
        {"case a\n    run: x\n    exit: 0\n    stderr: (unclosed\n", ":4: pattern '(unclosed'"},
        {"case a\n    run: {nowhere}\n    exit: 0\n", ":2: unknown placeholder {nowhere}"},
        {"case a\n    run: x\n    exit: 0\n    exit: 1\n", ":4: a second exit:"},
        {"case a\n    run: x\n    exit: 0\n    only on: linux\n", ":4: unknown trait 'linux'"},
        {"case a\nrun: x\n", ":2: expected \"case NAME\" or an indented field"},
    };
    for (const auto& row : rows) {
        EXPECT_NE(errorOf(row.table).find(row.error), std::string::npos) << row.table << "\n-> " << errorOf(row.table);
    }
}

}  // namespace
