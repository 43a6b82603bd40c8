// What kxhost decides for an output before any work, on files made here,
// and the temporary file's name at the folder's limit. (What only another
// user sees, a file one may not write, is in the command table, under
// as_nobody.sh.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "output_policy.h"

namespace {

TEST(TemporaryFileName, IsTheNameBehindADotWithItsSuffix)
{
    EXPECT_EQ(temporaryFileName("bulb.png", ".kxhost-XXXXXX", 255), ".bulb.png.kxhost-XXXXXX");
}

// The suffix has 14 characters and the dot is one more, which leaves 255 - 15 = 240 for the name.
// So 240 is the last length kept whole, 241 the first that is cut, and 255 the longest name a
// folder usually takes.
TEST(TemporaryFileName, FitsTheLimitForTheLongestLegalName)
{
    const std::string suffix = ".kxhost-XXXXXX";
    for (std::size_t length : {240u, 241u, 254u, 255u}) {
        const std::string name(length, 'n');
        const std::string temporary = temporaryFileName(name, suffix, 255);
        EXPECT_LE(temporary.size(), 255u) << length;
        // The suffix must survive whole whatever is cut, since mkstemp-style patterns need their
        // X's at the end.
        EXPECT_EQ(temporary.substr(temporary.size() - suffix.size()), suffix) << length;
        // Cut no more than it must.
        EXPECT_EQ(temporary.size(), std::min<std::size_t>(255, 1 + length + suffix.size())) << length;
    }
}

// A cut by bytes alone would leave half of a UTF-8 character in the name, so the cut has to step
// back to where a character ends.
TEST(TemporaryFileName, CutsAtACharactersBoundary)
{
    // "a" and 121 times é (two bytes each): 243 bytes, of which 240 fit,
    // which would end inside an é.
    std::string name = "a";
    for (int i = 0; i < 121; ++i) name += "\xc3\xa9";
    const std::string temporary = temporaryFileName(name, ".kxhost-XXXXXX", 255);
    // 15 is the dot in front and the 14 characters of the suffix; what remains is the part kept
    // from the name.
    const std::string stem = temporary.substr(1, temporary.size() - 15);
    EXPECT_LE(temporary.size(), 255u);
    // 240 bytes would be "a", 119 whole é and the first byte of another. Dropping that byte leaves
    // 1 + 119 * 2 = 239.
    EXPECT_EQ(stem.size(), 239u) << "half a character left, or more cut than needed";
    ASSERT_FALSE(stem.empty());
    // 0xa9 is the second byte of é, so the last character is complete.
    EXPECT_EQ(static_cast<unsigned char>(stem.back()), 0xa9u);
}

// Each test works in a folder of its own with a plug-in file that is not empty. The paths are
// plain strings without a trailing slash, so the tests can build the expected final path by
// joining names.
class OutputPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kx_output_policy_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        module = folder + "/plugin.p";
        write(module, "a plug-in");
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Returns void because the ASSERT macros return from the function they stand in. A failure
    // here ends only this helper, not the test that called it.
    static void write(const std::string& path, const char* text)
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        std::fputs(text, file);
        std::fclose(file);
    }

    std::string folder;
    std::string module;
};

// The parent folder exists and the name is free, the plain case: the final path is the very path
// asked for.
TEST_F(OutputPlanTest, NewFileIsCreated)
{
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile(folder + "/new.png", module, "image file", plan, error)) << error;
    EXPECT_EQ(plan.way, OutputWay::Create);
    EXPECT_EQ(plan.finalPath, folder + "/new.png");
    EXPECT_FALSE(plan.isStandardOutput);
}

TEST_F(OutputPlanTest, ExistingFileIsReplacedKeepingItsMode)
{
    // Every bit chmod takes: set-user-ID, set-group-ID and sticky too.
    for (unsigned mode : {0604u, 02644u, 01644u, 04644u, 07777u, 0u}) {
        write(folder + "/old.png", "earlier");
        // The mode is set after writing, because the umask limits the mode of a new file and a
        // write may clear the set-ID bits.
        ASSERT_EQ(chmod((folder + "/old.png").c_str(), mode), 0);
        struct stat info;
        ASSERT_EQ(stat((folder + "/old.png").c_str(), &info), 0);
        OutputPlan plan;
        std::string error;
        ASSERT_TRUE(planOutputFile(folder + "/old.png", module, "image file", plan, error)) << error;
        EXPECT_EQ(plan.way, OutputWay::Replace);
        EXPECT_EQ(plan.mode, mode) << std::oct << mode;
        // Compared with what stat reports rather than with the user's own ids, since a new file
        // may take its group from the folder.
        EXPECT_EQ(plan.owner, static_cast<long>(info.st_uid));
        EXPECT_EQ(plan.group, static_cast<long>(info.st_gid));
        // Removed so that the next round begins with a new file and carries over neither mode nor
        // owner.
        std::remove((folder + "/old.png").c_str());
    }
}

// A dangling link in a folder is followed, except one that belongs to
// neither the user nor the folder's owner in a sticky folder anyone may
// write (as the kernel's protected_symlinks). Owners other than the user
// need root to set up.
TEST_F(OutputPlanTest, FollowsADanglingLinkUnlessAStrangersInASharedStickyFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders other owners";
    const uid_t user = geteuid();
    const uid_t folderOwner = 4321;
    const uid_t stranger = 1234;
    struct Case {
        unsigned folderMode;
        uid_t linkOwner;
        bool followed;
    };
    // Refusal needs three things at once: the sticky bit, write permission for others, and a link
    // owner who is neither user nor folder owner. 00777 lacks the first, 01775 and 01770 the
    // second; 01773 has both, though others cannot list the folder, and is refused for the
    // stranger.
    const Case cases[] = {
        {01777, user, true},      {01777, folderOwner, true}, {01777, stranger, false},
        {00777, stranger, true},  {01775, stranger, true},    {01770, stranger, true},
        {01773, stranger, false}, {00777, folderOwner, true}, {01775, folderOwner, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string shared = folder + "/shared_" + std::to_string(index++);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), folderOwner, folderOwner), 0);
        // Set by chmod because the umask would take bits away from the mode given to mkdir.
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/out.png";
        ASSERT_EQ(symlink("planted.png", link.c_str()), 0);
        // lchown changes the link itself; chown would follow it to planted.png, which does not
        // exist, and fail.
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        OutputPlan plan;
        std::string error;
        const bool planned = planOutputFile(link, module, "image file", plan, error);
        const std::string what = "folder " + std::to_string(c.folderMode) + " (octal digits as decimal), link of " +
                                 std::to_string(c.linkOwner) + ": " + error;
        EXPECT_EQ(planned, c.followed) << what;
        if (c.followed) {
            EXPECT_EQ(plan.finalPath, shared + "/planted.png") << what;
        } else {
            EXPECT_NE(error.find("is a symbolic link of someone else's in a sticky folder"), std::string::npos) << what;
        }
    }
}

// As many links as the kernel follows in one path: a missing file at the
// end of 40 is planned there, past them the chain is refused.
TEST_F(OutputPlanTest, FollowsAChainOfDanglingLinksAsFarAsTheKernel)
{
    for (int links : {40, 41}) {
        const std::string chain = folder + "/chain_" + std::to_string(links);
        ASSERT_EQ(mkdir(chain.c_str(), 0700), 0);
        // Each link points to the one numbered below it, and l1 to l0.png, which is never made.
        // Starting from l40 therefore passes exactly 40 links before the missing file, and
        // starting from l41 passes 41.
        for (int i = 1; i <= links; ++i) {
            const std::string from = chain + "/l" + std::to_string(i) + ".png";
            ASSERT_EQ(symlink(("l" + std::to_string(i - 1) + ".png").c_str(), from.c_str()), 0);
        }
        OutputPlan plan;
        std::string error;
        const bool planned =
            planOutputFile(chain + "/l" + std::to_string(links) + ".png", module, "image file", plan, error);
        EXPECT_EQ(planned, links <= 40) << links << ": " << error;
        if (planned) {
            EXPECT_EQ(plan.finalPath, chain + "/l0.png");
        } else {
            EXPECT_NE(error.find("(Too many levels of symbolic links)"), std::string::npos) << error;
        }
    }
}

// A link's plan depends on where it ends: an existing target is replaced, a missing one is
// created, and in both cases the final path is the target's, so the link itself stays.
TEST_F(OutputPlanTest, LinksAreFollowedToTheirTarget)
{
    write(folder + "/target.png", "earlier");
    ASSERT_EQ(symlink("target.png", (folder + "/link.png").c_str()), 0);
    ASSERT_EQ(symlink("missing.png", (folder + "/dangling.png").c_str()), 0);
    // Two links in a row, so following only the first would stop at dangling.png.
    ASSERT_EQ(symlink("dangling.png", (folder + "/to_dangling.png").c_str()), 0);
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile(folder + "/link.png", module, "image file", plan, error)) << error;
    EXPECT_EQ(plan.way, OutputWay::Replace);
    // Only the last 11 characters are compared, the length of "/target.png", so the spelling of
    // the folder in front does not matter here.
    EXPECT_EQ(plan.finalPath.substr(plan.finalPath.size() - 11), "/target.png");
    ASSERT_TRUE(planOutputFile(folder + "/to_dangling.png", module, "image file", plan, error)) << error;
    EXPECT_EQ(plan.way, OutputWay::Create);
    EXPECT_EQ(plan.finalPath, folder + "/missing.png");
}

// A device cannot be swapped for a finished temporary file without losing the device, so the plan
// has to be to write into it directly.
TEST_F(OutputPlanTest, DevicesAreWrittenInPlace)
{
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutputFile("/dev/null", module, "image file", plan, error)) << error;
    EXPECT_EQ(plan.way, OutputWay::InPlace);
}

// Each refused before any work, with the reason.
TEST_F(OutputPlanTest, RefusesWhatCannotBeWritten)
{
    ASSERT_EQ(symlink("loop_b.png", (folder + "/loop_a.png").c_str()), 0);
    ASSERT_EQ(symlink("loop_a.png", (folder + "/loop_b.png").c_str()), 0);
    // A second name for the plug-in's inode: comparing the paths as text would not notice that
    // writing here overwrites the plug-in.
    ASSERT_EQ(link(module.c_str(), (folder + "/hard_link.png").c_str()), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder + "/socket.png";
    // sun_path is a short fixed array; the check keeps snprintf from cutting the path, which would
    // bind the socket under another name.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor leaves the socket's name in the folder, and that name is all the case
    // needs.
    close(listener);

    struct Refusal {
        std::string path;
        std::string reason;
    };
    // The name of 256 characters is one past the usual limit of 255. The reasons in brackets are
    // the system's own error texts, the others are worded by the policy.
    const Refusal refusals[] = {
        {"", "the output's name is empty"},
        {module, "is the plug-in file itself"},
        {folder + "/hard_link.png", "is the plug-in file itself"},
        {folder, "(Is a directory)"},
        {socketPath, "is a socket"},
        {folder + "/loop_a.png", "(Too many levels of symbolic links)"},
        {folder + "/no/such/folder.png", "(No such file or directory)"},
        {folder + "/" + std::string(256, 'n'), "(File name too long)"},
    };
    // The reason is searched for anywhere in the message, so the words around it may change
    // without breaking the test.
    for (const Refusal& refusal : refusals) {
        OutputPlan plan;
        std::string error;
        EXPECT_FALSE(planOutputFile(refusal.path, module, "image file", plan, error)) << refusal.path;
        EXPECT_NE(error.find(refusal.reason), std::string::npos) << refusal.path << ": " << error;
    }
}

}  // namespace
