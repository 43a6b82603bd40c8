// Comparing results the way the worked examples state them: rounded to a
// number of significant digits, trailing zeros dropped.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// The value as printf's %.*g prints it, e.g. roundedTo(0.34641692519, 10)
// gives "0.3464169252".
inline std::string roundedTo(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// "nan", "+inf", "-inf" or "finite": the class of a result.
inline std::string classOf(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
    return "finite";
}
