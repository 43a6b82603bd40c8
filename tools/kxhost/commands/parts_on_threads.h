#pragma once
// Work split into parts that are each run exactly once, on as many threads
// as the system gives. A refused thread costs time, never a part: under a
// thread or memory limit every point is still measured.
#include <system_error>
#include <thread>
#include <vector>

// Runs part(0) .. part(parts - 1), each once. Parts 1.. go to threads made by
// startThread(part, index), which returns a std::thread or throws
// std::system_error when the system refuses one; from the first refusal on,
// no thread is asked for and the remaining parts run on the calling thread
// after part 0. Returns how many threads ran parts (the calling one counted).
template <typename Part, typename StartThread>
unsigned runPartsOnThreads(unsigned parts, const Part& part, const StartThread& startThread)
{
    std::vector<std::thread> pool;
    for (unsigned index = 1; index < parts; ++index) {
        try {
            pool.push_back(startThread(part, index));
        } catch (const std::system_error&) {
            break;
        }
    }
    const unsigned started = static_cast<unsigned>(pool.size()) + 1;
    for (unsigned index = 0; index < parts; ++index) {
        if (index == 0 || index >= started) part(index);
    }
    for (std::thread& thread : pool) thread.join();
    return started;
}

template <typename Part>
unsigned runPartsOnThreads(unsigned parts, const Part& part)
{
    return runPartsOnThreads(parts, part, [](const Part& work, unsigned index) { return std::thread(work, index); });
}
