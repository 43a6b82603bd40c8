// Where kxhost's own files go beside a user's: the same folder, a leading
// dot, the name cut only where a limit asks for it.
#include <gtest/gtest.h>

#include <string>

#include "path_beside.h"

namespace {

#if defined(_WIN32)
const std::string kSeparator = "\\";
#else
const std::string kSeparator = "/";
#endif

TEST(PathBeside, IsInTheSameFolderBehindADot)
{
    EXPECT_EQ(pathBeside("out/bulb.png", ".tmp", 255), "out" + kSeparator + ".bulb.png.tmp");
    EXPECT_EQ(pathBeside("a/b/bulb.png", ".tmp", 255), "a/b" + kSeparator + ".bulb.png.tmp");
    EXPECT_EQ(pathBeside("bulb.png", ".tmp", 255), "." + kSeparator + ".bulb.png.tmp");
}

TEST(PathBeside, CutsTheNameOnlyToALimit)
{
    const std::string name(250, 'n');
    EXPECT_EQ(pathBeside("out/" + name, ".kxhost-XXXXXX", 255).size(), 4 + 255u);
    EXPECT_EQ(pathBeside("out/" + name, ".kxhost-XXXXXX", kWholeName),
              "out" + kSeparator + "." + name + ".kxhost-XXXXXX");
}

TEST(PathBeside, FolderAndName)
{
    EXPECT_EQ(folderOf("a/b/c.ply"), "a/b");
    EXPECT_EQ(nameOf("a/b/c.ply"), "c.ply");
    EXPECT_EQ(folderOf("c.ply"), ".");
    EXPECT_EQ(nameOf("c.ply"), "c.ply");
    EXPECT_EQ(folderOf("/c.ply"), "/");
#if defined(_WIN32)
    EXPECT_EQ(folderOf("C:\\out\\c.ply"), "C:\\out");
    EXPECT_EQ(nameOf("C:\\out/sub\\c.ply"), "c.ply");
#else
    EXPECT_EQ(nameOf("a\\b"), "a\\b");
#endif
}

}  // namespace
