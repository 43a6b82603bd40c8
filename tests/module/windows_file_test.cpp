// Properties of the Windows plug-in file that the host and a clean Windows
// installation depend on.
#include <gtest/gtest.h>

#include "file_argument_main.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "pe_file.h"

namespace {

// main hands this to runTestsOnFile, and SetUp opens the file it names.
std::string modulePath;

std::string lowercase(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class WindowsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test looks at a file
        // that could not be read.
        std::string error;
        ASSERT_TRUE(readPeFile(modulePath, file, error)) << modulePath << ": " << error;
    }
    PeFile file;
};

TEST_F(WindowsFileTest, IsAnX64Dll)
{
    EXPECT_EQ(file.machine, kPeMachineAmd64);
    EXPECT_EQ(file.optionalMagic, kPeOptionalMagic64);
    EXPECT_NE(file.characteristics & kPeFileDll, 0);
}

TEST_F(WindowsFileTest, ExportsOnlyModDescripUnderItsOwnName)
{
    // This name is stored inside the export directory and does not follow the file when it is
    // renamed on disk.
    EXPECT_EQ(file.exportName, "kx_mandelbulb.p");
    // Comparing the whole list makes an additional export fail as well as an absent one.
    EXPECT_EQ(file.exports, std::vector<std::string>{"_mod_descrip"});
}

TEST_F(WindowsFileTest, ImportsOnlyFromKernel32AndMsvcrt)
{
    for (const PeImport& import : file.imports) {
        // Windows ignores case in DLL names, and import tables spell them differently, for example
        // KERNEL32.dll.
        const std::string dll = lowercase(import.dll);
        EXPECT_TRUE(dll == "kernel32.dll" || dll == "msvcrt.dll") << "imports from " << import.dll;
    }
    // Without this, a file whose import list came out empty would pass the loop unchecked.
    EXPECT_FALSE(file.imports.empty());
}

TEST_F(WindowsFileTest, ImportsNoMathFromTheCRuntime)
{
    // The estimator's functions are compiled in, so that the file's numbers
    // do not depend on the msvcrt.dll of each Windows version.
    const char* const math[] = {"pow", "sin", "cos", "acos", "atan2", "log", "exp", "sqrt", "atan", "floor"};
    for (const PeImport& import : file.imports) {
        for (const std::string& name : import.names) {
            for (const char* function : math) {
                // Names are compared whole, so an import of log10 is not caught by the entry for
                // log.
                EXPECT_NE(name, function) << import.dll << " provides " << name;
            }
        }
    }
}

TEST_F(WindowsFileTest, SecurityCharacteristicsAreSet)
{
    EXPECT_NE(file.dllCharacteristics & kPeDynamicBase, 0) << "DYNAMIC_BASE";
    // High-entropy addresses take effect only together with DYNAMIC_BASE, so the two flags belong
    // together.
    EXPECT_NE(file.dllCharacteristics & kPeHighEntropyVa, 0) << "HIGH_ENTROPY_VA";
    EXPECT_NE(file.dllCharacteristics & kPeNxCompat, 0) << "NX_COMPAT";
}

TEST_F(WindowsFileTest, VersionResourceSaysWhatTheFileIs)
{
    std::map<std::string, std::string> strings;
    std::string error;
    ASSERT_TRUE(readVersionStrings(file, strings, error)) << error;
    // Indexing the map with an absent key gives an empty string, so a string left out of the
    // resource fails as a mismatch.
    EXPECT_EQ(strings["ProductName"], "KX Zuzevidovi");
    EXPECT_EQ(strings["FileVersion"], KX_VERSION);
    // "0.2.0 (commit 1a2b3c4)", with ", not a release build" before the
    // parenthesis where it is not the release.
    EXPECT_EQ(strings["ProductVersion"].rfind(std::string(KX_VERSION) + " (commit " + strings["Commit"], 0), 0u)
        << strings["ProductVersion"];
    EXPECT_EQ(strings["OriginalFilename"], "kx_mandelbulb.p");
    EXPECT_NE(strings["FileDescription"].find("KX Zuzevidovi"), std::string::npos) << strings["FileDescription"];
    EXPECT_NE(strings["LegalCopyright"].find("Copyright"), std::string::npos) << strings["LegalCopyright"];
}

TEST_F(WindowsFileTest, CarriesNoLinkTimestamp)
{
    // Zero in both headers keeps the build time out of the file, so it cannot make two builds of
    // the same sources differ.
    EXPECT_EQ(file.timeDateStamp, 0u);
    EXPECT_EQ(file.exportTimeDateStamp, 0u);
}

}  // namespace

int main(int argc, char** argv)
{
    return runTestsOnFile(argc, argv, modulePath, "PLUGIN_FILE");
}
