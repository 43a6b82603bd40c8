/*
 * Turns the text of a command table into the CommandCase values that apply to one build.
 * readCommandTable has rawRecords split the file into named records of unread fields, then reads
 * each value through a Reader and keeps those that count for the build's traits. Both passes share
 * that Reader: its line is the place fail() names, so it has to be set before a value is read, and
 * wordsMayJoin likewise. The first mistake throws, so a caller gets a whole table or none.
 */
#include "command_table.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Holds the position for error messages and the rules for reading values. It keeps only a
// reference to the settings, which must outlive it.
struct Reader {
    std::string path;
    int line = 0;
    const TableSettings& settings;
    bool wordsMayJoin = false;  // a record this build does not run: {name} inside a word is its words joined

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
    }

    // Placeholders are {name}; anything else with braces stays as it is.
    template <typename Insert>
    std::string fill(const std::string& text, Insert insert) const
    {
        std::string result;
        for (size_t i = 0; i < text.size(); ++i) {
            // A backslash and the character after it are copied as a pair, so \{name} is not
            // filled in and a pattern keeps its escapes.
            if (text[i] == '\\' && i + 1 < text.size()) {
                result += text.substr(i, 2);
                ++i;
                continue;
            }
            if (text[i] == '{') {
                size_t end = i + 1;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                // A name starts with a letter, so a pattern's repeat count such as {3} or {2,5} is
                // left as written.
                if (end > i + 1 && end < text.size() && text[end] == '}' &&
                    std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
                    // The inserted text is not scanned again: i moves on to the closing brace, so
                    // braces inside a value stay as they are.
                    result += insert(oneWord(text.substr(i + 1, end - i - 1)));
                    i = end;
                    continue;
                }
            }
            result += text[i];
        }
        return result;
    }

    const std::vector<std::string>& wordsOf(const std::string& name) const
    {
        const auto found = settings.places.find(name);
        if (found == settings.places.end()) fail("unknown placeholder {" + name + "}");
        return found->second;
    }

    // For a place that stands for the words a and b, x{name}y fails in a field that counts for
    // this build; in one that does not, it becomes "xa by" so that the rest of the value can still
    // be checked.
    std::string oneWord(const std::string& name) const
    {
        const std::vector<std::string>& words = wordsOf(name);
        if (words.size() == 1) return words[0];
        if (!wordsMayJoin) fail("{" + name + "} stands for several words here; it can only be a word of its own");
        std::string joined;
        for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
        return joined;
    }

    std::string filled(const std::string& text) const
    {
        return fill(text, [](const std::string& value) { return value; });
    }

    // Splits at white space much as a shell does, but expands nothing except placeholders. Quoted
    // and plain parts that touch form one word: a'b c'd gives "ab cd", and '' gives an empty word.
    std::vector<std::string> command(const std::string& text) const
    {
        std::vector<std::string> words;
        size_t i = 0;
        while (true) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i == text.size()) break;
            std::string word;
            bool quoted = false;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
                const char c = text[i++];
                if (c == '\'' || c == '"') {
                    quoted = true;
                    while (i < text.size() && text[i] != c) {
                        // Inside double quotes a backslash escapes only a double quote or another
                        // backslash; before anything else it is kept, so "\d" stays two
                        // characters. Single quotes have no escapes.
                        if (c == '"' && text[i] == '\\' && i + 1 < text.size() &&
                            (text[i + 1] == '"' || text[i + 1] == '\\')) {
                            ++i;
                        }
                        word += text[i++];
                    }
                    if (i == text.size()) fail(std::string("unclosed ") + c + " in the command");
                    ++i;
                } else {
                    word += c;
                }
            }
            // Only an unquoted {name} that is the whole word may become several words. The search
            // for a second '{' keeps {a}{b} out, and the length test keeps out a bare {}.
            const bool placeholderAlone = !quoted && word.size() > 2 && word.front() == '{' && word.back() == '}' &&
                                          word.find('{', 1) == std::string::npos;
            if (placeholderAlone) {
                const std::vector<std::string>& place = wordsOf(word.substr(1, word.size() - 2));
                words.insert(words.end(), place.begin(), place.end());
            } else {
                // Filled after the split, so a place whose text holds spaces, such as "/a b",
                // still gives one argument.
                words.push_back(filled(word));
            }
        }
        if (words.empty()) fail("an empty command");
        return words;
    }

    // Placeholders stand for their text literally; '.' matches a newline too.
    Pattern pattern(const std::string& written) const
    {
        // Each special character of a placeholder's text gets a backslash, so a.b becomes a\.b.
        // The loop below copies such pairs unchanged, which keeps the '.' from turning into a
        // match for anything.
        const std::string literal = fill(written, [](const std::string& value) {
            std::string escaped;
            for (char c : value) {
                if (std::string("^$\\.*+?()[]{}|/").find(c) != std::string::npos) escaped += '\\';
                escaped += c;
            }
            return escaped;
        });
        // In ECMAScript '.' does not match a line end, so a bare one is rewritten. Escapes and
        // bracket sets are copied whole, as a '.' in them is literal: a.b\.[.] becomes
        // a[\s\S]b\.[.].
        std::string ecmascript;
        for (size_t i = 0; i < literal.size(); ++i) {
            const char c = literal[i];
            if (c == '\\' && i + 1 < literal.size()) {
                ecmascript += literal.substr(i, 2);
                ++i;
            } else if (c == '[') {
                const size_t start = i;
                ++i;
                if (i < literal.size() && literal[i] == '^') ++i;
                if (i < literal.size() && literal[i] == ']') ++i;
                while (i < literal.size() && literal[i] != ']') i += literal[i] == '\\' ? 2 : 1;
                // The test is >= because a backslash in the set moves i by two, which can step
                // past the end.
                if (i >= literal.size()) fail("unclosed [ in the pattern");
                ecmascript += literal.substr(start, i - start + 1);
            } else if (c == '.') {
                ecmascript += "[\\s\\S]";
            } else {
                ecmascript += c;
            }
        }
        try {
            // Compiled while the table is read, so a bad pattern stops the run with its line
            // before a command has started. The written form is kept for messages.
            return Pattern{written, std::regex(ecmascript, std::regex::ECMAScript)};
        } catch (const std::regex_error& error) {
            fail("pattern '" + written + "': " + error.what());
        }
    }
};

// The file is opened in binary, so the carriage return of a CRLF line is still there; it is cut
// from the end of a value here.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// True only if each wanted trait is present; an empty list is true for every build.
bool hasTraits(const std::string& wanted, const std::set<std::string>& traits)
{
    std::istringstream words(wanted);
    std::string trait;
    while (words >> trait) {
        if (!traits.count(trait)) return false;
    }
    return true;
}

// Names allowed in "only on" and in a field's parentheses. A misspelt one fails there; without
// this check it would match no build and quietly drop the field or case.
const std::set<std::string> knownTraits = {"posix", "windows", "sanitized", "unsanitized"};

struct RawField {
    int line;
    std::string name;
    std::string trait;  // the platform it is for; empty: every build
    std::string value;
};

struct RawRecord {
    std::string name;
    int line;
    std::vector<RawField> fields;
};

// Checks the layout only: "case NAME" starts at the margin and its fields are indented below it.
// Each field keeps its own line number, because the values are read later, when reader.line has
// reached the end of the file.
std::vector<RawRecord> rawRecords(std::istream& file, Reader& reader)
{
    std::vector<RawRecord> records;
    std::set<std::string> names, testNames;
    std::string text;
    while (std::getline(file, text)) {
        ++reader.line;
        const std::string line = trimmed(text);
        if (line.empty() || line[0] == '#') continue;
        const bool indented = std::isspace(static_cast<unsigned char>(text[0]));
        if (!indented && line.compare(0, 5, "case ") == 0) {
            const std::string name = trimmed(line.substr(5));
            if (name.find_first_of(" \t") != std::string::npos) reader.fail("a case name is one word");
            if (!names.insert(name).second) reader.fail("a second case named " + name);
            // Names that differ can still give one test name: a-b and a.b both become a_b, and
            // GoogleTest needs the names in a suite to be unique.
            if (!testNames.insert(testNameOf(name)).second) {
                reader.fail("case " + name + " differs from another only in characters other than letters and digits");
            }
            records.push_back(RawRecord{name, reader.line, {}});
            continue;
        }
        // A field ahead of the first case is refused here, so records.back() below has a record to
        // add to.
        if (records.empty() || !indented)
            reader.fail("expected \"case NAME\" or an indented field, got \"" + line + "\"");
        // The first colon splits the line, so a value may hold more of them: "stdout: a: b" has
        // the value "a: b".
        const size_t colon = line.find(':');
        if (colon == std::string::npos) reader.fail("expected \"field: value\", got \"" + line + "\"");
        RawField field{reader.line, trimmed(line.substr(0, colon)), "", trimmed(line.substr(colon + 1))};
        if (!field.name.empty() && field.name.back() == ')') {
            const size_t open = field.name.rfind('(');
            if (open == std::string::npos) reader.fail("unbalanced ) in field \"" + field.name + "\"");
            // For "exit(windows)", 13 characters with the '(' at 4, this takes 13 - 4 - 2 = 7
            // characters from position 5: "windows". Empty parentheses give an empty trait, which
            // the next line refuses.
            field.trait = field.name.substr(open + 1, field.name.size() - open - 2);
            if (!knownTraits.count(field.trait)) reader.fail("unknown trait '" + field.trait + "'");
            field.name = trimmed(field.name.substr(0, open));
        }
        records.back().fields.push_back(field);
    }
    return records;
}

}  // namespace

std::vector<CommandCase> readCommandTable(const std::string& path, const TableSettings& settings)
{
    std::ifstream file(path, std::ios::binary);
    Reader reader{path, 0, settings};
    if (!file) reader.fail("cannot open the table");
    const std::vector<RawRecord> records = rawRecords(file, reader);

    // These fields add up when repeated. Any other may stand once for each trait it is written
    // with.
    static const std::set<std::string> repeatable = {"env",    "stdout",     "stdout not",
                                                     "stderr", "stderr not", "then stdout"};
    std::vector<CommandCase> cases;
    for (const RawRecord& record : records) {
        // Settled in a pass of its own, because "only on" may stand anywhere in the record and
        // decides how the fields before it are read. All its traits must hold: "posix sanitized"
        // needs both.
        bool applies = true;
        for (const RawField& field : record.fields) {
            if (field.name != "only on") continue;
            reader.line = field.line;
            std::istringstream words(field.value);
            std::string trait;
            while (words >> trait) {
                if (!knownTraits.count(trait)) reader.fail("unknown trait '" + trait + "'");
            }
            applies = applies && hasTraits(field.value, settings.traits);
        }
        CommandCase current;
        current.name = record.name;
        current.line = record.line;
        bool hasRun = false, hasExit = false;
        // A record with no run: or exit: at all is a mistake on every
        // build, not only on those it runs on.
        bool writtenRun = false, writtenExit = false;
        std::set<std::string> seen;
        // Every field is read on every build, so that a mistake shows on
        // every build; only a placeholder's count of words depends on it.
        for (const RawField& field : record.fields) {
            reader.line = field.line;
            // On a posix build exit(windows) does not count: its value is read and checked, then
            // dropped.
            const bool counts = applies && (field.trait.empty() || settings.traits.count(field.trait) > 0);
            reader.wordsMayJoin = !counts;
            // The trait is part of the key, so exit: and exit(windows): may stand together, but
            // two of either may not.
            if (!repeatable.count(field.name) && !seen.insert(field.name + "(" + field.trait + ")").second) {
                reader.fail("a second " + field.name + ": in case " + record.name);
            }
            const std::string& value = field.value;
            // Takes this one field's value; it is copied into current only if the field counts.
            CommandCase parsed;
            if (field.name == "run") {
                parsed.run = reader.command(value);
            } else if (field.name == "before") {
                parsed.before = reader.command(value);
            } else if (field.name == "then") {
                parsed.then = reader.command(value);
            } else if (field.name == "stdin") {
                parsed.stdinPath = reader.filled(value);
            } else if (field.name == "stdout to") {
                parsed.stdoutTo = reader.filled(value);
            } else if (field.name == "stdout is") {
                parsed.stdoutIs = reader.filled(value);
            } else if (field.name == "env") {
                // The '=' must be in the text as written, since this test comes before
                // placeholders are filled. The name may not be empty, because runChild replaces
                // inherited variables by name.
                if (value.find('=') == std::string::npos || value[0] == '=') reader.fail("expected env: NAME=VALUE");
                parsed.environment.push_back(reader.filled(value));
            } else if (field.name == "timeout") {
                char* end = nullptr;
                parsed.timeoutSeconds = std::strtod(value.c_str(), &end);
                // The whole value has to be a number, so "5s" fails. Writing the test as !(x > 0)
                // refuses NaN as well as zero and negatives.
                if (end == value.c_str() || *end != '\0' || !(parsed.timeoutSeconds > 0))
                    reader.fail("timeout: expected seconds");
            } else if (field.name == "exit") {
                char* end = nullptr;
                const long status = std::strtol(value.c_str(), &end, 10);
                // A number too large for long comes back from strtol as the largest long, so the
                // upper bound refuses it too.
                if (end == value.c_str() || *end != '\0' || status < 0 || status > 255)
                    reader.fail("exit: expected 0 to 255");
                parsed.exitStatus = static_cast<int>(status);
            } else if (field.name == "stdout" || field.name == "stdout not" || field.name == "stderr" ||
                       field.name == "stderr not" || field.name == "then stdout") {
                // All five pattern fields park their pattern here for the moment; the copies below
                // pick the list by field name and take element 0.
                parsed.stdoutHas.push_back(reader.pattern(value));
            } else if (field.name != "only on") {
                reader.fail("unknown field \"" + field.name + "\"");
            }
            writtenRun = writtenRun || field.name == "run";
            writtenExit = writtenExit || field.name == "exit";
            if (!counts) continue;
            hasRun = hasRun || field.name == "run";
            hasExit = hasExit || field.name == "exit";
            // Single values are overwritten, so the later of two fields that count wins: on a
            // windows build, exit: 0 followed by exit(windows): 1 expects 1, and in the other
            // order 0.
            if (field.name == "run") current.run = parsed.run;
            if (field.name == "before") current.before = parsed.before;
            if (field.name == "then") current.then = parsed.then;
            if (field.name == "stdin") current.stdinPath = parsed.stdinPath;
            if (field.name == "stdout to") current.stdoutTo = parsed.stdoutTo;
            if (field.name == "stdout is") current.stdoutIs = parsed.stdoutIs;
            if (field.name == "env") current.environment.push_back(parsed.environment[0]);
            if (field.name == "timeout") current.timeoutSeconds = parsed.timeoutSeconds;
            if (field.name == "exit") current.exitStatus = parsed.exitStatus;
            if (field.name == "stdout") current.stdoutHas.push_back(parsed.stdoutHas[0]);
            if (field.name == "stdout not") current.stdoutLacks.push_back(parsed.stdoutHas[0]);
            if (field.name == "stderr") current.stderrHas.push_back(parsed.stdoutHas[0]);
            if (field.name == "stderr not") current.stderrLacks.push_back(parsed.stdoutHas[0]);
            if (field.name == "then stdout") current.thenStdoutHas.push_back(parsed.stdoutHas[0]);
        }
        // Back to the case's own line, as a missing field has none to name.
        reader.line = record.line;
        if (!writtenRun) reader.fail("case " + record.name + " has no run:");
        if (!writtenExit) reader.fail("case " + record.name + " has no exit:");
        // Skipped only after its fields were read and the two checks above were made, so those
        // mistakes show on builds that do not run the case.
        if (!applies) continue;
        // Reached when the run: fields written are all for other traits, such as a lone
        // run(windows): on a posix build.
        if (!hasRun) reader.fail("case " + record.name + " has no run: for this build");
        if (!hasExit) reader.fail("case " + record.name + " has no exit: for this build");
        cases.push_back(current);
    }
    return cases;
}

// GoogleTest takes only letters, digits and '_' in a parameter's name. rawRecords checks
// uniqueness with this same function, so the test suite must name its rows through it too.
std::string testNameOf(const std::string& caseName)
{
    std::string name = caseName;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::string shownCommand(const std::vector<std::string>& words)
{
    std::string shown;
    for (const std::string& word : words) {
        if (!shown.empty()) shown += ' ';
        // An empty word has to be quoted, or it would vanish from the message.
        if (!word.empty() && word.find_first_of(" \t\n'\"\\$&|;<>()*?") == std::string::npos) {
            shown += word;
        } else {
            shown += '\'';
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting opened again: it's is shown as 'it'\''s'.
            for (char c : word) shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
            shown += '\'';
        }
    }
    return shown;
}
