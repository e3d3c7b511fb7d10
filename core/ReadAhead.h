#pragma once
// One read at a time on a helper thread, for a copy that reads its next piece while it writes this one.
//
// A copy that reads and writes in turn leaves the source idle while it writes and the destination idle
// while it reads; with the next read on another thread the two overlap. The copier does so for a device
// read around the system's cache (core/RangeCopier.h), where the system reads nothing ahead: extracting
// a 4 GiB loop device took 1.19 s (median of five) against 1.79 s without it, in the same runs; from a
// file in the cache, which the system reads ahead itself, it gained 8 to 14% (a 4 GiB merge), too
// little for its place. The read is the one loop of
// core/PositionedIo.h on a descriptor the caller chose; the caller waits for it before it closes that
// descriptor or reads the buffer.

#include "core/PositionedIo.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessevo {

class ReadAhead {
public:
    ReadAhead() = default;
    ~ReadAhead();   // waits for a read under way, then ends the thread
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts reading count bytes at offset of fd into buffer on the helper thread, made at the first
    // call. False, starting nothing, where the system gives no thread or a read is already under way.
    bool Start(int fd, void* buffer, std::int64_t count, std::int64_t offset);
    // Whether a read was started and not yet waited for.
    bool Started() const { return started_; }
    // Waits for the read started last and returns what it did; nothing read when none was started.
    TransferResult Wait();

private:
    void Serve();

    std::thread thread_;
    bool refused_ = false;   // the system gave no thread: every read is the caller's own
    bool started_ = false;   // the caller's side: a read was started and not waited for
    std::mutex lock_;
    std::condition_variable changed_;
    // Under lock_:
    bool pending_ = false;   // a read waits for the thread or is under way
    bool ending_ = false;
    int fd_ = -1;
    void* buffer_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t offset_ = 0;
    TransferResult result_;
};

}  // namespace tessevo
