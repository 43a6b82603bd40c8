#include "work_in_flight.h"

#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "exception_names.h"
#include "signal_names.h"

void WorkInFlight::clear()
{
    crashedAt.store(-1);
    for (WorkSlot& slot : slots) slot.item.store(-1);
}

std::int64_t WorkInFlight::failedItem() const
{
    const std::int64_t crashed = crashedAt.load();
    if (crashed >= 0) return crashed;
    std::int64_t lowest = -1;
    for (const WorkSlot& slot : slots) {
        const std::int64_t item = slot.item.load();
        if (item >= 0 && (lowest < 0 || item < lowest)) lowest = item;
    }
    return lowest;
}

namespace {

thread_local WorkSlot* threadSlot = nullptr;
// Set by every thread that takes a slot (the same block's for all of a
// task's threads), read by the crash handler on any.
std::atomic<std::atomic<std::int64_t>*> crashedAtSlot{nullptr};
std::atomic<bool> finishing{false};

void noteCrash()
{
    WorkSlot* slot = threadSlot;
    std::atomic<std::int64_t>* crashedAt = crashedAtSlot.load();
    if (slot != nullptr && crashedAt != nullptr) {
        std::int64_t none = -1;
        crashedAt->compare_exchange_strong(none, slot->item.load());
    }
}

#if defined(_WIN32)
LONG CALLBACK onException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // While the plug-in runs (a thread with its slot set, or its last
    // calls), a fatal exception ends the worker with its code at once:
    // before a filter or handler of the plug-in's own can turn it into a
    // crash dump, a dialog or an exit status of its choosing.
    if (isFatalException(code) && (threadSlot != nullptr || finishing.load())) {
        noteCrash();
        TerminateProcess(GetCurrentProcess(), code);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
void onCrash(int signal)
{
    noteCrash();
    // The crash goes on as if the handler were not there: the worker ends
    // by the signal, which kxhost names.
    std::signal(signal, SIG_DFL);
    raise(signal);
}
#endif

}  // namespace

void noteWorkerFinishing()
{
    finishing.store(true);
#if defined(_WIN32)
    static const PVOID handler = AddVectoredExceptionHandler(1, onException);
    (void)handler;
#endif
}

void useWorkSlot(WorkSlot* slot, std::atomic<std::int64_t>* crashedAt)
{
    threadSlot = slot;
    crashedAtSlot.store(crashedAt);
#if defined(_WIN32)
    static const PVOID handler = AddVectoredExceptionHandler(1, onException);
    (void)handler;
    // Room to handle a stack overflow on this thread.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
#else
    // A stack of its own on this thread, so that a stack overflow is noted
    // too (kept for the thread's life and given back at its end; a thread
    // without it is still noted for every other crash).
    struct SignalStack {
        void* memory = nullptr;
        ~SignalStack()
        {
            if (memory == nullptr) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            std::free(memory);
        }
    };
    thread_local SignalStack signalStack;
    if (signalStack.memory == nullptr && slot != nullptr) {
        constexpr std::size_t kStackBytes = 64 * 1024;
        void* memory = std::malloc(kStackBytes);
        if (memory != nullptr) {
            stack_t stack{};
            stack.ss_sp = memory;
            stack.ss_size = kStackBytes;
            if (sigaltstack(&stack, nullptr) == 0)
                signalStack.memory = memory;
            else
                std::free(memory);
        }
    }
    static const bool handlersSet = [] {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = onCrash;
        action.sa_flags = SA_ONSTACK;
        for (const SignalRow& row : kSignals) {
            if (row.role == SignalRole::Crash) sigaction(row.number, &action, nullptr);
        }
        return true;
    }();
    (void)handlersSet;
#endif
}
