// What a worker writes just before it ends reaches kxhost's report even
// when it comes after kxhost last read the worker's output and kxhost then
// sees the end at once. A flood and a crash make that window by chance;
// here the receive seam holds it open: the module (loaded by the probe)
// writes its last words and ends only once the seam has begun, and the
// seam returns once the worker has ended.
//
// worker_last_words_tests KXHOST FIXTURE
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "plugin_worker.h"
#include "worker_side.h"

namespace {

std::string kxhostPath;
std::string fixturePath;
std::string goFile;
int windows = 0;

// The first time: lets the module speak, then waits (30 s at most) until
// the worker's process has ended, leaving it to be reaped by kxhost.
void holdTheWindowOpen(long process)
{
    if (windows++ != 0) return;
    if (std::FILE* file = std::fopen(goFile.c_str(), "w")) std::fclose(file);
    for (int i = 0; i < 3000; ++i) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == process) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(WorkerEnd, WordsWrittenJustBeforeTheEndAreKept)
{
    char folder[] = "/tmp/kx-last-words-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    goFile = std::string(folder) + "/go";
    ASSERT_EQ(setenv("KX_FIXTURE_GO_FILE", goFile.c_str(), 1), 0);
    {
        PluginWorker worker;
        std::string error;
        ASSERT_TRUE(worker.start(kxhostPath, error)) << error;
        Frame frame;
        ASSERT_EQ(worker.receive(frame, 60), PluginWorker::Wait::Frame);
        ASSERT_EQ(frame.kind, static_cast<std::uint32_t>(kFrameHello));
        setWorkerReceiveWindowHook(holdTheWindowOpen);
        ASSERT_TRUE(worker.send(kFrameProbe, fixturePath));
        const PluginWorker::Wait wait = worker.receive(frame, 60);
        setWorkerReceiveWindowHook(nullptr);
        EXPECT_EQ(windows > 0, true) << "the seam was never called";
        EXPECT_EQ(wait, PluginWorker::Wait::Ended);
        EXPECT_EQ(worker.end().how, WorkerEnd::How::Exited);
        EXPECT_EQ(worker.end().code, 3u);
        EXPECT_EQ(worker.output(), "the last words\n");
    }
    unsetenv("KX_FIXTURE_GO_FILE");
    std::remove(goFile.c_str());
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
        std::fprintf(stderr, "usage: worker_last_words_tests KXHOST FIXTURE\n");
        return 2;
    }
    kxhostPath = argv[1];
    fixturePath = argv[2];
    return RUN_ALL_TESTS();
}
