// The temporary file an output goes into, on files made here: where it
// goes, and the words for the file in what goes wrong, as the command names
// its output (mesh shares these files with preview).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image_output.h"
#include "output_policy.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new folder holding nothing but an empty plug-in file, so that whatever else is
// found there came from the output code or the test itself.
class ImageOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock's count keeps the folders of successive tests apart. create_directory returns
        // false for a folder that exists, so a clash fails the test instead of mixing files.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder = fs::temp_directory_path() / ("kx_image_output_" + std::to_string(stamp));
        ASSERT_TRUE(fs::create_directory(folder));
        module = (folder / "plugin.p").string();
        std::FILE* file = std::fopen(module.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so a failed clean-up does not hide the
        // test's own result.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // What the folder holds besides the plug-in file.
    std::vector<std::string> namesBesideThePlugin() const
    {
        // The order of a directory listing is unspecified; the tests compare against a single
        // name, where it does not matter.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename() != "plugin.p") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder;
    std::string module;
};

// Follows an output through its whole course: plan, open, write, close, commit. After the commit
// only the final name is left in the folder.
TEST_F(ImageOutputTest, TheTemporaryFileIsBesideTheOutputBehindADot)
{
    const std::string path = (folder / "bulb.ply").string();
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile(path, module, "mesh file", plan, error)) << error;
    ImageOutput output;
    ImageOutputFailure failure = ImageOutputFailure::None;
    ASSERT_TRUE(openImageOutput(path, plan, output, error, failure)) << error;
    const fs::path temporary(output.temporaryPath);
    // Both sides are made canonical, so a symbolic link in the temporary folder's path does not
    // make equal folders differ.
    EXPECT_EQ(fs::canonical(temporary.parent_path()), fs::canonical(folder));
    // rfind from position 0 finds the text only at the very start, so 0 means "begins with". What
    // follows the last dash is left open.
    EXPECT_EQ(temporary.filename().string().rfind(".bulb.ply.kxhost-", 0), 0u) << output.temporaryPath;
    std::fputs("ply\n", output.file);
    // Closed before the commit, so that buffered text has reached the file by the time it takes
    // its final name.
    ASSERT_EQ(std::fclose(output.file), 0);
    ASSERT_TRUE(commitImageOutput(output, error)) << error;
    EXPECT_EQ(namesBesideThePlugin(), std::vector<std::string>{"bulb.ply"});
}

// The folder exists while the plan is made, so planning succeeds and the failure can only come
// from opening the temporary file.
TEST_F(ImageOutputTest, AFileThatCannotBeCreatedIsNamedAsThePlanSays)
{
    const fs::path gone = folder / "gone";
    ASSERT_TRUE(fs::create_directory(gone));
    const std::string path = (gone / "bulb.ply").string();
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile(path, module, "mesh file", plan, error)) << error;
    // The folder goes between the plan and the file.
    fs::remove(gone);
    ImageOutput output;
    ImageOutputFailure failure = ImageOutputFailure::None;
    ASSERT_FALSE(openImageOutput(path, plan, output, error, failure));
    // "mesh file" was given to planOutputFile alone; finding it here shows that the plan carries
    // the words on to openImageOutput.
    EXPECT_EQ(error.rfind("cannot create the mesh file (", 0), 0u) << error;
    EXPECT_EQ(failure, ImageOutputFailure::BadPath);
}

TEST_F(ImageOutputTest, AFileThatCannotBeReplacedIsNamedAsThePlanSaysAndItsTemporaryGoes)
{
    const std::string path = (folder / "f.ply").string();
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile(path, module, "mesh file", plan, error)) << error;
    ImageOutput output;
    ImageOutputFailure failure = ImageOutputFailure::None;
    ASSERT_TRUE(openImageOutput(path, plan, output, error, failure)) << error;
    ASSERT_EQ(std::fclose(output.file), 0);
    // A folder takes the name while the mesh is written.
    ASSERT_TRUE(fs::create_directory(path));
    ASSERT_FALSE(commitImageOutput(output, error));
    EXPECT_EQ(error.rfind("cannot replace the mesh file (", 0), 0u) << error;
    // The one name left is the folder made above, so the failed commit has removed its temporary
    // file.
    EXPECT_EQ(namesBesideThePlugin(), std::vector<std::string>{"f.ply"});
}

TEST_F(ImageOutputTest, ARefusedOutputIsNamedAsTheCommandSays)
{
    OutputPlan plan;
    std::string error;
    // The parent folder "no" does not exist; the second case below names a folder that does exist
    // as the output itself.
    ASSERT_FALSE(planOutputFile((folder / "no" / "such.ply").string(), module, "mesh file", plan, error));
    EXPECT_EQ(error.rfind("cannot create the mesh file (", 0), 0u) << error;
    ASSERT_FALSE(planOutputFile(folder.string(), module, "mesh file", plan, error));
    EXPECT_EQ(error.rfind("cannot create the mesh file (", 0), 0u) << error;
}

}  // namespace
