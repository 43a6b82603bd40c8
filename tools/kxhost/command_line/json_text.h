// Text as a JSON string literal, quotes included: ", \ and control
// characters escaped, everything else (UTF-8 included) as it is.
#pragma once

#include <string>

std::string jsonString(const std::string& text);
