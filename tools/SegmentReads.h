#pragma once
// Reading a file's first bytes on several threads at once, each folding what it reads into a CRC-32.
//
// One thread reading and folding moves a block twice through its core: the system's copy into the
// buffer, then the fold; alone it reaches about half of what a bare read loop does. Here the range is
// cut into segments of kSegmentLength bytes that the threads take in turn, each read in blocks of
// kSegmentBlock bytes into the thread's own buffer (so the fold finds it in the cache the copy just
// filled) and folded from 0; the caller joins the segments' registers in order (Crc32Join), so the value
// is exactly that of one reading in order.
//
// The caller's thread is one of the readers: it takes segments with Take() and reads them with Read(),
// between blocks of which it can let the window's events run. Helper threads (as many more as asked,
// where the processor has cores for them) take the others. A segment that ends early (a read that
// failed, or the data ending before the range) is reported as it is, and the caller decides; nothing
// past the range is ever read, and no segment is read more than kAhead segments past the one the caller
// joins next.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tessevo {

class SegmentReads {
public:
    static constexpr std::int64_t kSegmentBlock = 32768;
    static constexpr std::int64_t kSegmentLength = 32 * kSegmentBlock;   // 1 MiB
    static constexpr std::int64_t kAhead = 64;   // 64 MiB: room for the caller's pauses for events

    // What reading one segment found.
    struct Result {
        std::uint32_t crc = 0;     // the register from 0 over the bytes read
        std::int64_t bytes = 0;    // bytes read, from the segment's start, before it stopped
        int error = 0;             // the errno of the read that failed, or 0
    };

    // Segments of [0, end) of the open descriptor fd (end a multiple of kSegmentBlock), read by up to
    // readers threads, the caller's included. Helpers start at once; none when the system gives none.
    SegmentReads(int fd, std::int64_t end, int readers);
    ~SegmentReads();   // stops the helpers at their next block and waits for them
    SegmentReads(const SegmentReads&) = delete;
    SegmentReads& operator=(const SegmentReads&) = delete;

    std::int64_t Count() const { return count_; }          // segments in the range
    std::int64_t Length(std::int64_t segment) const;       // bytes of a segment: the last may be shorter
    std::int64_t Start(std::int64_t segment) const { return segment * kSegmentLength; }
    int Helpers() const { return int(helpers_.size()); }

    // The caller's side.
    // A segment nobody has taken yet that may be read now, or -1.
    std::int64_t Take();
    // Reads a segment taken with Take() into buffer (kSegmentBlock bytes), asking keepGoing after each
    // block; false from it leaves the segment unread and returns false.
    bool Read(std::int64_t segment, char* buffer, const std::function<bool()>& keepGoing);
    // The result of the next segment in order once it is read (nullptr before), then Release() it.
    const Result* Next() const;
    void Release();
    std::int64_t Joined() const { return joined_.load(std::memory_order_relaxed); }   // segments released
    // A short wait for a helper's segment, when there is nothing to take.
    void Pause() const;

private:
    struct Slot {
        std::atomic<std::int64_t> segment{-1};   // the segment the result is of, set once it is whole
        Result result;
    };
    void Help();

    int fd_;
    std::int64_t end_;
    std::int64_t count_;
    std::unique_ptr<Slot[]> slots_;              // segment s in slot s % kAhead
    std::atomic<std::int64_t> next_ = 0;         // the next segment to take
    std::atomic<std::int64_t> joined_ = 0;       // segments released by the caller
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace tessevo
