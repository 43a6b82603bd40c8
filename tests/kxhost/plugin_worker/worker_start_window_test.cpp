// A terminating signal that arrives while a worker is being started, after
// its process exists: kxhost's handler must find the process among those it
// ends. The signal is raised in the window (with the signals blocked) and
// taken when they are unblocked; this handler ends the workers as kxhost's
// does but does not end this process, so the worker's own death signal
// (sent when its parent dies) cannot end it in the handler's place.
//
// worker_start_window_tests KXHOST
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "plugin_worker.h"

namespace {

std::string kxhostPath;
volatile std::sig_atomic_t handled = 0;
volatile long startedProcess = 0;

void onTerminate(int)
{
    endAllWorkers();
    handled = 1;
}

void raiseInTheWindow(long process)
{
    startedProcess = process;
    std::raise(SIGTERM);
}

// 'Z' for a process that has ended and waits to be reaped, 0 when there is
// none; else its state letter.
char stateOf(long process)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(process) + "/stat").c_str(), "r");
    if (file == nullptr) return 0;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return 0;
    const std::string text = line;
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

TEST(WorkerStart, ASignalInTheWindowEndsTheProcessJustStarted)
{
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGTERM, &action, &previous), 0);
    setWorkerStartWindowHook(raiseInTheWindow);
    {
        PluginWorker worker;
        std::string error;
        worker.start(kxhostPath, error);  // fails or not: the worker was ended
        setWorkerStartWindowHook(nullptr);
        ASSERT_NE(startedProcess, 0) << "the window was never reached: " << error;
        EXPECT_EQ(handled, 1);
        char state = stateOf(startedProcess);
        for (int i = 0; i < 100 && state != 0 && state != 'Z'; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            state = stateOf(startedProcess);
        }
        EXPECT_TRUE(state == 0 || state == 'Z')
            << "process " << startedProcess << " started by the worker's start still runs (state " << state
            << ") after the signal's handler ended every worker";
        if (state != 0 && state != 'Z') kill(static_cast<pid_t>(startedProcess), SIGKILL);
    }
    sigaction(SIGTERM, &previous, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    // As kxhost does: a worker gone before a frame to it is written is
    // told by the write's error, not by a SIGPIPE that ends this program.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: worker_start_window_tests KXHOST\n");
        return 2;
    }
    kxhostPath = argv[1];
    return RUN_ALL_TESTS();
}
