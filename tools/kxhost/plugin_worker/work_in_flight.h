// Which item a worker was on when it died. Each thread of the worker that
// calls into the plug-in stores the index of its item (an input line, a
// pixel, a point) in a slot of the shared block before each call; the
// worker's crash handler copies the slot of the thread that crashed to
// the block's `crashedAt` and lets the crash take its course, so that kxhost
// sees the signal (the exception) and the item. A plug-in that takes the
// handler away leaves only the slots: kxhost then names the lowest item in
// flight.
#pragma once

#include <atomic>
#include <cstdint>

// Shared between kxhost and worker; placed at the start of a shared block.
// One slot a cache line: threads that note their item at every call do not
// slow each other down.
struct alignas(64) WorkSlot {
    std::atomic<std::int64_t> item{-1};
};

struct WorkInFlight {
    static constexpr int kSlots = 256;
    alignas(64) std::atomic<std::int64_t> crashedAt{-1};
    WorkSlot slots[kSlots];

    // -1 in every slot.
    void clear();
    // crashedAt when known, else the lowest item in flight, else -1.
    std::int64_t failedItem() const;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "shared between processes");

// Worker side: the calling thread's slot (null: none) and, once per thread
// that calls the plug-in, the crash handler with a stack of its own.
void useWorkSlot(WorkSlot* slot, std::atomic<std::int64_t>* crashedAt);

// Worker side: the plug-in's last calls begin (destroy, shutdown, the
// library's unloading): on Windows a fatal exception in them ends the
// worker with its code, also one that the loader would swallow.
void noteWorkerFinishing();
