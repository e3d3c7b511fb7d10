#include "tools/SegmentReads.h"

#include "core/AlignedBuffer.h"
#include "core/PositionedIo.h"
#include "tools/Crc32.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace tessevo {

namespace {

void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

SegmentReads::SegmentReads(int fd, std::int64_t end, int readers)
    : fd_(fd),
      end_(std::max<std::int64_t>(end, 0)),
      count_((end_ + kSegmentLength - 1) / kSegmentLength),
      slots_(new Slot[kAhead])
{
    const int wanted = int(std::min<std::int64_t>(readers - 1, count_ - 1));
    for (int i = 0; i < wanted; ++i) {
        try {
            helpers_.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            break;   // fewer helpers: the caller reads what they would have
        }
    }
}

SegmentReads::~SegmentReads()
{
    stop_.store(true, std::memory_order_release);
    // A helper waiting for room ahead waits for the joined count to move.
    joined_.store(count_ + kAhead, std::memory_order_release);
    joined_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

std::int64_t SegmentReads::Length(std::int64_t segment) const
{
    return std::min(kSegmentLength, end_ - Start(segment));
}

std::int64_t SegmentReads::Take()
{
    std::int64_t segment = next_.load(std::memory_order_relaxed);
    while (segment < count_ && segment < joined_.load(std::memory_order_acquire) + kAhead) {
        if (next_.compare_exchange_weak(segment, segment + 1, std::memory_order_relaxed))
            return segment;
    }
    return -1;
}

bool SegmentReads::Read(std::int64_t segment, char* buffer, const std::function<bool()>& keepGoing)
{
    const std::int64_t start = Start(segment);
    const std::int64_t length = Length(segment);
    Result result;
    for (std::int64_t done = 0; done < length;) {
        const TransferResult read = ReadAt(fd_, buffer, kSegmentBlock, start + done);
        if (read.error != 0) {
            result.error = read.error;   // the bytes read before the failure count for nothing
            break;
        }
        result.crc = Crc32Update(result.crc, buffer, std::size_t(read.done));
        done += read.done;
        result.bytes = done;
        if (read.done < kSegmentBlock)
            break;                       // the data end here
        if (done < length && !keepGoing())
            return false;
    }
    Slot& slot = slots_[std::size_t(segment % kAhead)];
    slot.result = result;
    slot.segment.store(segment, std::memory_order_release);
    return true;
}

const SegmentReads::Result* SegmentReads::Next() const
{
    const std::int64_t segment = joined_.load(std::memory_order_relaxed);
    if (segment >= count_)
        return nullptr;
    const Slot& slot = slots_[std::size_t(segment % kAhead)];
    if (slot.segment.load(std::memory_order_acquire) != segment)
        return nullptr;
    return &slot.result;
}

void SegmentReads::Release()
{
    joined_.fetch_add(1, std::memory_order_release);
    joined_.notify_all();   // a helper waiting for room ahead
}

void SegmentReads::Pause() const
{
    // Long enough for a helper to finish a block, short against the window's 2 ms between events.
    for (int i = 0; i < 2000 && !Next(); ++i)
        SpinPause();
    if (!Next())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void SegmentReads::Help()
{
    std::unique_ptr<AlignedBuffer> buffer;
    try {
        buffer = std::make_unique<AlignedBuffer>(std::size_t(kSegmentBlock));
    } catch (const std::bad_alloc&) {
        return;   // the other readers take this one's segments
    }
    const auto keepGoing = [this] { return !stop_.load(std::memory_order_relaxed); };
    while (!stop_.load(std::memory_order_acquire)) {
        const std::int64_t joined = joined_.load(std::memory_order_acquire);
        const std::int64_t segment = Take();
        if (segment >= 0) {
            Read(segment, buffer->data(), keepGoing);
            continue;
        }
        if (next_.load(std::memory_order_relaxed) >= count_)
            return;   // every segment is taken
        joined_.wait(joined, std::memory_order_acquire);   // no room ahead: until the caller joins one
    }
}

}  // namespace tessevo
