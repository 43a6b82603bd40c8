// The scratch file beside an output: never inherited by what kxhost starts,
// nameless, and made also beside a name as long as the folder allows.
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string makeFolder()
{
    std::string folder = ::testing::TempDir() + "scratch_file_test_XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) return std::string();
    return folder;
}

int entriesIn(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    closedir(listing);
    return count;
}

TEST(ScratchFile, IsNotInheritedAndLeavesNoName)
{
    const std::string folder = makeFolder();
    ASSERT_FALSE(folder.empty());
    std::string error;
    std::FILE* scratch = createScratchFile(folder + "/bulb.ply", error);
    ASSERT_NE(scratch, nullptr) << error;
    const int flags = fcntl(fileno(scratch), F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "a program kxhost starts would inherit the scratch file";
    EXPECT_EQ(entriesIn(folder), 0);
    std::fclose(scratch);
    rmdir(folder.c_str());
}

TEST(ScratchFile, IsMadeBesideANameAsLongAsTheFolderAllows)
{
    const std::string folder = makeFolder();
    ASSERT_FALSE(folder.empty());
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 4);
    const std::string name = std::string(static_cast<std::size_t>(limit) - 4, 'n') + ".ply";
    std::string error;
    std::FILE* scratch = createScratchFile(folder + "/" + name, error);
    EXPECT_NE(scratch, nullptr) << "beside a name of " << limit << " bytes: " << error;
    if (scratch != nullptr) std::fclose(scratch);
    rmdir(folder.c_str());
}

}  // namespace
