// A thread that calls into a plug-in may overflow its stack there; the
// handler that notes the crash then needs a stack of its own on that
// thread, and an alternate signal stack is per thread. Held for the
// thread's work; without memory for one the thread works all the same.
// Nothing to do on Windows, where each thread sets its own room
// (work_in_flight.h).
#pragma once

#include <cstddef>

#if !defined(_WIN32)
#include <csignal>
#endif

class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
#if !defined(_WIN32)
    static constexpr std::size_t kSize = 64 * 1024;
    void* memory_ = nullptr;
    stack_t previous_{};
#endif
};
