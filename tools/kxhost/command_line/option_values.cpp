/*
 * Turns option text into numbers, throwing UsageError when a piece does not fit. parseSize and
 * parseNumberList cut the text at its separators and hand each piece to parseInteger or
 * parseDouble, which accept it only when the whole piece is consumed.
 */
#include "option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// strtod / strtol of the whole text, or UsageError.
double parseDouble(const std::string& option, const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end pointer refuses trailing text such as "8abc"; isfinite refuses "inf", "nan" and an
    // overflow such as 1e999.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        throw UsageError{option + ": '" + text + "' is not a finite number"};
    }
    return value;
}

long parseInteger(const std::string& option, const std::string& text, long minimum, long maximum)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
        throw UsageError{option + ": '" + text + "' is not an integer"};
    }
    if (value < minimum || value > maximum) {
        throw UsageError{option + ": " + text + " is outside " + std::to_string(minimum) + " to " +
                         std::to_string(maximum)};
    }
    return value;
}

} // namespace

void parseSize(const std::string& option, const std::string& text, int maximum, int& width, int& height)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        throw UsageError{option + ": '" + text + "' is not WIDTHxHEIGHT"};
    }
    // "640x480" splits into 640 and 480; "640x480x2" fails because its second piece, "480x2", is
    // not an integer. A bad height throws after width has been set.
    width = static_cast<int>(parseInteger(option, text.substr(0, x), 1, maximum));
    height = static_cast<int>(parseInteger(option, text.substr(x + 1), 1, maximum));
}

std::vector<double> parseNumberList(const std::string& option, const std::string& text, std::size_t count)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last piece comma is npos, and npos - start still reaches past the end, so substr
        // takes the rest. An empty piece, as in "1,,2", is refused.
        numbers.push_back(parseDouble(option, text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count > 0 && numbers.size() != count) {
        throw UsageError{option + ": expected " + std::to_string(count) + " comma-separated numbers, got " +
                         std::to_string(numbers.size())};
    }
    return numbers;
}
