#include "parts_on_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct ThreadLimitCase {
    unsigned parts;
    unsigned threadsGiven;  // threads the fake system makes before it refuses
};

class PartsOnThreads : public ::testing::TestWithParam<ThreadLimitCase> {};

TEST_P(PartsOnThreads, RunsEveryPartOnceHoweverManyThreadsTheSystemGives)
{
    const ThreadLimitCase limit = GetParam();
    std::vector<std::atomic<int>> runs(limit.parts);
    std::mutex guard;
    std::set<std::thread::id> callingThreadParts;
    std::vector<unsigned> onCaller;
    const std::thread::id caller = std::this_thread::get_id();
    const auto part = [&](unsigned index) {
        ++runs[index];
        if (std::this_thread::get_id() == caller) {
            std::lock_guard<std::mutex> lock(guard);
            onCaller.push_back(index);
        }
    };
    unsigned asked = 0;
    const auto startThread = [&](const decltype(part)& work, unsigned index) {
        if (asked++ >= limit.threadsGiven)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(work, index);
    };

    const unsigned started = runPartsOnThreads(limit.parts, part, startThread);

    const unsigned expectedThreads = std::min(limit.parts, limit.threadsGiven + 1);
    EXPECT_EQ(started, expectedThreads);
    for (unsigned index = 0; index < limit.parts; ++index) EXPECT_EQ(runs[index], 1) << "part " << index;
    // Part 0 and every part whose thread was refused ran here, in order.
    std::vector<unsigned> expectedOnCaller{0};
    for (unsigned index = expectedThreads; index < limit.parts; ++index) expectedOnCaller.push_back(index);
    EXPECT_EQ(onCaller, expectedOnCaller);
    // No thread is asked for after the first refusal.
    EXPECT_EQ(asked, std::min(limit.parts - 1, limit.threadsGiven + 1));
}

INSTANTIATE_TEST_SUITE_P(ThreadLimits, PartsOnThreads,
                         ::testing::Values(ThreadLimitCase{1, 0}, ThreadLimitCase{8, 0}, ThreadLimitCase{8, 1},
                                           ThreadLimitCase{8, 3}, ThreadLimitCase{8, 6}, ThreadLimitCase{8, 7},
                                           ThreadLimitCase{8, 100}),
                         [](const ::testing::TestParamInfo<ThreadLimitCase>& info) {
                             return std::to_string(info.param.parts) + "_parts_" +
                                    std::to_string(info.param.threadsGiven) + "_threads_given";
                         });

}  // namespace
