// The verdict ends a check: the runner reads no more of a worker once its
// verdict is in, whatever the module does after it (here its destructor at
// the process's end hangs forever, after marking that it has begun). The
// receive seam counts the runner's waits that come after the mark; a
// runner that kept reading for the worker's end would wait again and
// again, so on the second such wait the seam ends the worker, and the
// check's outcome and the count say so at once, not at the time limit.
//
// check_runner_verdict_tests KXHOST FIXTURE
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "check_runner.h"
#include "plugin_worker.h"

namespace {

std::string kxhostPath;
std::string fixturePath;
std::string markFile;
int waitsAfterTheMark = 0;

void countWaitsAfterTheMark(long process)
{
    if (access(markFile.c_str(), F_OK) != 0) return;
    // One wait may see the mark before the verdict it follows is read.
    if (++waitsAfterTheMark == 2) kill(static_cast<pid_t>(process), SIGKILL);
}

TEST(CheckRunner, StopsReadingAtTheVerdict)
{
    char folder[] = "/tmp/kx-verdict-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    markFile = std::string(folder) + "/hanging";
    ASSERT_EQ(setenv("KX_FIXTURE_LAST_CALL", "unload", 1), 0);
    ASSERT_EQ(setenv("KX_FIXTURE_LAST_DEED", "hang", 1), 0);
    ASSERT_EQ(setenv("KX_FIXTURE_LAST_MARK", markFile.c_str(), 1), 0);
    setWorkerReceiveWindowHook(countWaitsAfterTheMark);
    const CheckOutcome outcome = runCheckInChild(kxhostPath, "evaluation-worked-values", fixturePath, false, 120);
    setWorkerReceiveWindowHook(nullptr);
    EXPECT_TRUE(outcome.passed) << outcome.detail;
    EXPECT_LE(waitsAfterTheMark, 1) << "the runner kept waiting for the worker after its verdict";
    for (const char* name : {"KX_FIXTURE_LAST_CALL", "KX_FIXTURE_LAST_DEED", "KX_FIXTURE_LAST_MARK"}) unsetenv(name);
    std::remove(markFile.c_str());
    rmdir(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    // As kxhost does: a worker gone before a frame to it is written is
    // told by the write's error, not by a SIGPIPE that ends this program.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_runner_verdict_tests KXHOST FIXTURE\n");
        return 2;
    }
    kxhostPath = argv[1];
    fixturePath = argv[2];
    return RUN_ALL_TESTS();
}
