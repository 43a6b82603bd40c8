// A fixed set of threads that run one job at a time over a range of
// indices, the calling thread taking part: for work in many small pieces
// (a layer's rows, a batch of points) where starting threads for each
// piece would cost more than the piece.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Starts threads - 1 threads (fewer where the system cannot start
    // more); each runs `threadSetup` once, first. The caller is the last.
    explicit WorkerPool(int threads, std::function<void()> threadSetup = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads that take part, the caller included.
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls work(index) once for every index below count, from all the
    // threads, and returns when every call has returned. Indices are
    // handed out in order, `grain` at a time. Not to be called from
    // inside `work`.
    void forEach(std::size_t count, std::size_t grain, const std::function<void(std::size_t)>& work);

private:
    void run();
    void takePart();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::size_t grain_ = 1;
    std::size_t next_ = 0;
    std::size_t busy_ = 0;
    unsigned long long generation_ = 0;
    bool stopping_ = false;
    std::function<void()> threadSetup_;
};
