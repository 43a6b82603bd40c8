/*
 * Gives the constructing thread an alternate signal stack and puts the previous one back on
 * destruction, which must therefore happen on the same thread.
 */
#include "thread_signal_stack.h"

#include <cstdlib>

ThreadSignalStack::ThreadSignalStack()
{
#if !defined(_WIN32)
    memory_ = std::malloc(kSize);
    if (memory_ == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = kSize;
    if (sigaltstack(&stack, &previous_) != 0) {
        // Null memory_ tells the destructor that nothing was installed.
        std::free(memory_);
        memory_ = nullptr;
    }
#endif
}

ThreadSignalStack::~ThreadSignalStack()
{
#if !defined(_WIN32)
    if (memory_ == nullptr) return;
    sigaltstack(&previous_, nullptr);
    std::free(memory_);
#endif
}
