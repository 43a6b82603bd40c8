/*
 * Answers both questions from one linear search of kExceptions; a code without a row is not fatal
 * and has no words.
 */
#include "exception_names.h"

namespace {

const ExceptionRow* findException(unsigned long code)
{
    for (const ExceptionRow& row : kExceptions) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

std::string exceptionDescription(unsigned long code)
{
    const ExceptionRow* row = findException(code);
    // A row's words may be null (0xC0000096), and a std::string must not be built from null.
    return row != nullptr && row->words != nullptr ? row->words : "";
}

bool isFatalException(unsigned long code)
{
    const ExceptionRow* row = findException(code);
    return row != nullptr && row->fatal;
}
