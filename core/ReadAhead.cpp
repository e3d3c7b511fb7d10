/*
 * Hands one read at a time to a helper thread that is kept for later reads. Start stores the
 * request under the lock and sets pending_; Serve carries it out, stores the result and clears
 * pending_, which releases Wait. started_ and refused_ are used without the lock, so Start,
 * Started and Wait must be called from one thread.
 */
#include "core/ReadAhead.h"

#include <system_error>

namespace tessevo {

ReadAhead::~ReadAhead()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();   // a read under way is finished first: the thread looks at ending_ between reads
}

bool ReadAhead::Start(int fd, void* buffer, std::int64_t count, std::int64_t offset)
{
    if (started_ || refused_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            refused_ = true;
            return false;
        }
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        fd_ = fd;
        buffer_ = buffer;
        count_ = count;
        offset_ = offset;
        pending_ = true;
    }
    changed_.notify_all();
    started_ = true;
    return true;
}

TransferResult ReadAhead::Wait()
{
    if (!started_)
        return {};
    started_ = false;
    std::unique_lock<std::mutex> hold(lock_);
    // Testing pending_ also covers a read that finished before this call, whose notification has
    // already passed.
    changed_.wait(hold, [this] { return !pending_; });
    return result_;
}

void ReadAhead::Serve()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return pending_ || ending_; });
        // pending_ is looked at before ending_, so a read requested just before destruction is
        // still carried out.
        if (!pending_)
            return;   // ending, with no read asked for
        const int fd = fd_;
        void* const buffer = buffer_;
        const std::int64_t count = count_;
        const std::int64_t offset = offset_;
        hold.unlock();
        const TransferResult result = ReadAt(fd, buffer, count, offset);
        hold.lock();
        result_ = result;
        pending_ = false;
        changed_.notify_all();
    }
}

}  // namespace tessevo
