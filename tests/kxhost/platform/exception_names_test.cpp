// The words kxhost gives a Windows exception code, and which codes end a
// worker at once. Plain numbers, so the table is checked on every build.
#include <gtest/gtest.h>

#include <string>

#include "exception_names.h"

namespace {

struct ExceptionCase {
    unsigned long code;
    const char* words;
    bool fatal;
};

// Each code as Windows' own headers number it (STATUS_...).
const ExceptionCase kCases[] = {
    {0xC0000005ul, "access violation", true},
    {0xC00000FDul, "stack overflow", true},
    {0xC0000094ul, "integer division by zero", true},
    {0xC000001Dul, "illegal instruction", true},
    {0x80000003ul, "breakpoint", true},
    {0xC0000409ul, "fast fail", true},
    {0xC0000374ul, "heap corruption", true},
    {0xC0000096ul, "", true},
    {0xC0000142ul, "a DLL failed to initialise", false},
    // Neighbours of the codes above, and codes kxhost does not know.
    {0xC0000004ul, "", false},
    {0xC0000006ul, "", false},
    {0xC0000093ul, "", false},
    {0xC0000095ul, "", false},
    {0xC00000FCul, "", false},
    {0xC000001Eul, "", false},
    {0x80000004ul, "", false},
    {0xC0000408ul, "", false},
    {0xC0000375ul, "", false},
    {0xC0000141ul, "", false},
    {0ul, "", false},
    {1ul, "", false},
};

TEST(ExceptionNames, GiveEachCodeItsWordsAndWhetherItIsFatal)
{
    for (const ExceptionCase& row : kCases) {
        EXPECT_EQ(exceptionDescription(row.code), row.words) << std::hex << "0x" << row.code;
        EXPECT_EQ(isFatalException(row.code), row.fatal) << std::hex << "0x" << row.code;
    }
}

}  // namespace
