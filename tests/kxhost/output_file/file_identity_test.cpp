// Whether two names are one file: a file is named by its device and its
// inode together. Inode numbers repeat across file systems (the root of
// every proc, sysfs and tmpfs mount is inode 1), so two such roots are
// the test of a comparison that leaves the device out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_identity.h"

namespace {

// Two mount points here with one inode number on two devices.
bool findTwoDevicesWithOneInode(std::string& first, std::string& second)
{
    const char* roots[] = {"/proc", "/sys", "/dev/shm", "/dev", "/dev/pts", "/sys/fs/cgroup", "/run"};
    for (const char* a : roots) {
        for (const char* b : roots) {
            struct stat sa, sb;
            if (a == b || stat(a, &sa) != 0 || stat(b, &sb) != 0) continue;
            if (sa.st_ino == sb.st_ino && sa.st_dev != sb.st_dev) {
                first = a;
                second = b;
                return true;
            }
        }
    }
    return false;
}

TEST(FileIdentity, OneInodeNumberOnTwoDevicesIsTwoFiles)
{
    std::string first, second;
    if (!findTwoDevicesWithOneInode(first, second)) GTEST_SKIP() << "no two mounts here share an inode number";
    EXPECT_FALSE(isSameFile(first, second)) << first << " and " << second;
    EXPECT_TRUE(isSameFile(first, first + "/."));

    // The standard stream compared with a name, the same way.
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    const int opened = open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    std::fflush(stdout);
    ASSERT_EQ(dup2(opened, 1), 1);
    const bool isSecond = standardStreamIsFile(StandardStream::Output, second);
    const bool isFirst = standardStreamIsFile(StandardStream::Output, first);
    dup2(saved, 1);
    close(saved);
    close(opened);
    EXPECT_FALSE(isSecond) << "standard output open on " << first << " taken for " << second;
    EXPECT_TRUE(isFirst) << "standard output open on " << first;
}

TEST(FileIdentity, AHardLinkIsTheSameFileAndAnotherFileIsNot)
{
    const std::string folder = ::testing::TempDir();
    const std::string a = folder + "identity_a", link = folder + "identity_link", b = folder + "identity_b";
    unlink(a.c_str());
    unlink(link.c_str());
    unlink(b.c_str());
    std::FILE* fa = std::fopen(a.c_str(), "w");
    std::FILE* fb = std::fopen(b.c_str(), "w");
    ASSERT_TRUE(fa != nullptr && fb != nullptr);
    std::fclose(fa);
    std::fclose(fb);
    ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
    EXPECT_TRUE(isSameFile(a, link));
    EXPECT_FALSE(isSameFile(a, b));
    EXPECT_FALSE(isSameFile(a, folder + "identity_missing"));
}

}  // namespace
