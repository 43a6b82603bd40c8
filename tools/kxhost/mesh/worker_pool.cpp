/*
 * Spreads a range of indices over waiting threads and the calling one. forEach publishes a job
 * under the mutex and raises generation_; a worker that wakes compares that with the last value it
 * saw, then draws chunks through takePart just as the caller does. There is one set of job fields,
 * so one forEach must return before another starts.
 */
#include "worker_pool.h"

#include <system_error>

WorkerPool::WorkerPool(int threads, std::function<void()> threadSetup) : threadSetup_(std::move(threadSetup))
{
    for (int i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            break;  // out of threads or memory for their stacks: go on with those running
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::takePart()
{
    for (;;) {
        std::size_t first, last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= count_) return;
            first = next_;
            // The last chunk is cut to the range: with count_ 10 and grain_ 4 the chunks are 0 to
            // 3, 4 to 7 and 8 to 9.
            last = first + grain_ < count_ ? first + grain_ : count_;
            next_ = last;
        }
        for (std::size_t index = first; index < last; ++index) (*work_)(index);
    }
}

void WorkerPool::run()
{
    if (threadSetup_) threadSetup_();
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            // Raised under the same lock that ended the wait, so forEach cannot return while this
            // worker may still draw an index or call work_.
            ++busy_;
        }
        takePart();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }
}

void WorkerPool::forEach(std::size_t count, std::size_t grain, const std::function<void(std::size_t)>& work)
{
    if (count == 0) return;
    if (workers_.empty() || count <= grain) {
        for (std::size_t index = 0; index < count; ++index) work(index);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        count_ = count;
        grain_ = grain > 0 ? grain : 1;
        next_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    takePart();
    std::unique_lock<std::mutex> lock(mutex_);
    // Every index handed out and every worker back: a worker that woke late
    // finds nothing left and leaves at once.
    done_.wait(lock, [&] { return next_ >= count_ && busy_ == 0; });
    work_ = nullptr;
}
