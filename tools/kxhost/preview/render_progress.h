// How far a render has come, and the means to stop it or to see which
// pixel each render thread shades (a crash names the pixel).
#pragma once

#include <atomic>

#include "work_in_flight.h"

// Read by another thread while the render runs (the progress bar).
struct RenderProgress {
    std::atomic<long> rowsDone{0};
    std::atomic<long> rowsTotal{0};  // set before the first row starts
    int threadsUsed = 0;             // set once the render is done
    std::atomic<bool> stop{false};   // set by anyone to end the render early
    // Where render thread i notes the pixel it shades (y * image width + x):
    // `pixelInFlight[i]`, for at most `pixelSlots` threads; null: nowhere.
    // `threadStarted`, when set, is called on each render thread before its
    // first pixel with that thread's slot (null beyond pixelSlots).
    WorkSlot* pixelInFlight = nullptr;
    int pixelSlots = 0;
    void (*threadStarted)(WorkSlot* slot) = nullptr;
};
