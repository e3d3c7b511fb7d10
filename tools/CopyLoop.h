#pragma once
// What the copy loops share: the block size and its rule, the block loop of the concatenation and the
// merge, the guards against a file written into itself and against a source that has no end.

#include "core/BlockCopy.h"
#include "core/EndlessSource.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace tessevo {

class AlignedBuffer;
class FileHandle;
class LoopPacer;
class ReadAhead;

constexpr std::int32_t kCopyBufferSize = 32768;

// ---- The block size ----

// Brings ChunkSize back into 1 .. bufferSize, whatever a control or another command left there, so a
// block never exceeds the buffer. Returns the value kept.
std::int32_t KeepChunkSizeInBuffer(std::int32_t bufferSize);

// The block-size rule, before a block read at position: while ChunkSize is above 1 and position +
// ChunkSize reaches limit, halve it. The lowered value stays.
// Positions and the limit are 64-bit; ChunkSize stays a 32-bit block size.
void ApplyBlockSizeRule(std::int64_t position, std::int64_t limit);

// ---- Runs of blocks ----
// Past the first MiB of a source, the blocks that follow in its body (all of ChunkSize, none that the
// block-size rule would lower) are copied in runs of up to 1 MiB (one call of the system's copy, or one
// read and one write, whichever RunWays finds faster), with no pass of events between them, which the
// pacing would mostly not run there anyway. A call a block costs more than the copy itself (32 KiB
// calls reach two thirds of the speed of one large call). A run's length follows how long the last ones
// took: halved while a run takes longer than the event interval (2 ms), so that events still run every
// few ms on slow media, and doubled again below a quarter of it. A write of 1 MiB straight to a disk
// takes about a millisecond, and about 1.6 times as long in pieces of 256 KiB.
class BlockRuns {
public:
    static constexpr std::int64_t kRunsFrom = 1 << 20;
    static constexpr std::int64_t kLongestRun = 1 << 20;

    // How many blocks of chunk bytes at position p the next run holds, against the rule's limit; below
    // 2, no run.
    std::int64_t Blocks(std::int64_t p, std::int64_t limit, std::int64_t chunk) const;
    void Took(std::chrono::steady_clock::duration time);
    // Whether runs are down to single blocks of chunk bytes. A block copied then stands for a run and
    // is told to Took, so that runs grow again once the medium is fast again; with no runs to time they
    // would stay single blocks for the rest of the copy.
    bool DownToOneBlock(std::int64_t chunk) const { return bytes_ <= chunk; }

private:
    std::int64_t bytes_ = kLongestRun;
    double lastPace_ = 1e30;   // seconds a byte in the run before, none yet
};

// Which way a run that lands at or past the destination's end goes, where both serve: inside the
// system, or through the buffer (one read and one write of the run). Some file systems copy inside the
// system far faster than any read and write (they share the blocks, or the server copies); others
// slower, as their copy moves a few pages at a time through a pipe (on ext4, 1 MiB reads and writes
// take a quarter less time). The first runs take both ways in turn; then the faster takes them, and
// the other is tried again now and then, as a medium's pace may change.
// The pace (seconds a byte) of the last N runs of one way, and how many runs were noted in all. The
// fastest of them counts, as a run only ever takes longer than its way's pace (a pause of the system, a
// pass of the window's events on the same core).
template <int N>
class RecentPaces {
public:
    void Add(std::int64_t bytes, std::chrono::steady_clock::duration time)
    {
        if (bytes <= 0)
            return;
        paces_[count_ % N] = std::chrono::duration<double>(time).count() / double(bytes);
        ++count_;
    }
    int Count() const { return count_; }
    double Fastest() const { return *std::min_element(paces_, paces_ + std::min(count_, N)); }

private:
    double paces_[N] = {};
    int count_ = 0;
};

class RunWays {
public:
    static constexpr int kSamples = 4;         // runs of each way the choice looks at: the last ones
    static constexpr int kTryOtherEvery = 32;  // runs between two tries of the slower way

    bool InSystemNext() const;
    // What InSystemNext will say after one more run of the one way or the other, at the pace seen so far.
    bool InSystemAfter(bool inSystem) const;
    // A whole run that went the one way or the other, and how long it took.
    void Took(bool inSystem, std::int64_t bytes, std::chrono::steady_clock::duration time);

private:
    RecentPaces<kSamples> paces_[2];   // [0] through the buffer, [1] in the system
    std::int64_t runs_ = 0;
    bool Choice(int throughBuffer, int inSystem, std::int64_t runs) const;
};

// Where the runs of a large copy write (see WriteThroughWhenLarge): the pace of those written through
// to the disk and of those left in the cache, over the whole destination (both sources of a
// concatenation), and whether the cache takes the last part more slowly than the runs before it were
// taken, by their fastest recent runs and by a margin; then the rest is written through too. On a
// system where new pages of the cache cost more to set up than the disk takes to write them (a virtual
// machine whose host takes back its free memory), or where the system already holds writers back, the
// last part is the slower; at other times the cache is the faster.
class WriteWays {
public:
    static constexpr int kSamples = 8;   // runs of each way the judge looks at: the last ones

    // A whole run written through to the disk (sent on) or left in the cache, whichever way it was
    // read, and its time.
    void Wrote(bool sentOn, std::int64_t bytes, std::chrono::steady_clock::duration time);
    bool CacheSlowerThanTheDisk() const;

private:
    RecentPaces<kSamples> paces_[2];   // [0] left in the cache, [1] sent on
};

// The buffers of runs through the buffer (two of kLongestRun bytes), made at their first use with their
// pages already touched, so that no run pays for them; without the memory for them there are no such
// runs. While a run is written, the run that follows it is read into the other buffer on a helper thread
// (core/ReadAhead.h), up to the limit a caller sets, so that reading the source and writing the
// destination overlap; the next run takes those bytes when it starts where they were read, and reads
// its own otherwise. No read is under way between two runs: each waits for the read it started.
class RunBuffer {
public:
    RunBuffer();
    ~RunBuffer();
    RunBuffer(const RunBuffer&) = delete;
    RunBuffer& operator=(const RunBuffer&) = delete;
    bool Usable();
    // No read ahead reaches limit: the end of the range the runs copy (none before this is set).
    void ReadAheadBefore(std::int64_t limit) { limit_ = limit; }
    // Reads the run of count bytes at the source's position into a buffer and sets data to where they
    // are: what was read ahead, where that read started at the same place (what more the run asks for
    // is read now), else a read now. Returns what a read of count bytes there did.
    TransferResult ReadRun(FileHandle& source, std::int64_t count, char*& data);
    // While the run just read is written: starts reading count bytes at offset into the other buffer,
    // where they end before the limit and begin past what a read ahead found damaged.
    void ReadNextAhead(const FileHandle& source, std::int64_t offset, std::int64_t count);
    // Waits for the read started ahead, if any.
    void Settle();
    // The end of what the last read ahead that failed asked for (0 when none failed): the damaged area
    // lies before that offset, maybe past the end of the run that took the read.
    std::int64_t FailedReadEnd() const { return failedReadEnd_; }

private:
    struct Ahead {
        const FileHandle* source = nullptr;
        int fd = -1;
        std::int64_t offset = 0;
        std::int64_t count = 0;
        TransferResult result;
        bool done = false;   // read and not taken yet
    };
    std::unique_ptr<AlignedBuffer> buffers_[2];
    int current_ = 0;   // the buffer of the run read last; the other takes the read ahead
    bool refused_ = false;
    std::int64_t limit_ = 0;
    std::int64_t failedReadEnd_ = 0;
    Ahead ahead_;
    std::unique_ptr<ReadAhead> reader_;   // ended before the buffers it reads into are freed
};

// One run of count bytes (whole blocks of `block`) from the source's position to the destination's.
// With systemMay (the run lands at or past the destination's end, where the system's copy can be
// undone), it goes the way `ways` finds faster, and its time is noted; else through the buffer, landing
// as place allows. A system copy that failed at the run's first block leaves that block to the caller's
// own copy, so a damaged medium is not asked for it again; one the system refused for good goes on
// through the buffer. Returns the bytes of the whole blocks copied (see core/BlockCopy.h).
// With writes, a destination that leaves its last part in the cache has the rest written through too
// once the cache proves the slower.
std::int64_t CopyRun(FileHandle& source, FileHandle& destination, std::int64_t count, std::int64_t block,
                     bool systemMay, RunPlace place, RunWays& ways, RunBuffer& buffer, WriteWays* writes = nullptr);

// ---- Large copies ----

// Where a copy is to write more than the system lets wait in its cache for the media at all (its
// threshold of dirty pages: a fifth of the free memory, several GiB on a desktop), the destination is
// written through to the disk (FileHandle::WriteThrough) but for its last part. Past that amount a copy
// left in the cache goes no faster than the medium takes the bytes, for most of its length, and on some
// systems far slower, as the system holds the writer back in small steps while it writes out. Written
// through, the bytes go to the medium at its pace as they are written, many at a time, and the copy
// does not push everything else out of memory. The last three quarters of the threshold (what a writer
// may leave waiting before the system starts holding it back, between its background and its hard
// threshold) stay in the cache, taken at the speed of memory, and the system writes them out after the
// copy, as it does for a smaller copy. Where the cache takes that last part more slowly than the runs
// before it went (WriteWays), its rest is written through too. Smaller copies, and copies where the
// system does not say how much it lets wait, are left to the cache. Returns whether the destination is
// written through.
bool WriteThroughWhenLarge(FileHandle& destination, std::int64_t bytesToWrite);

// ---- The block loop of the concatenation and the merge ----

// What a caller sees of the loop, between its steps.
class BlockLoopWatcher {
public:
    virtual ~BlockLoopWatcher() = default;
    virtual void BlockWritten(std::int64_t /*n*/) {}   // right after a block's bytes are written
    virtual void EventsRan() {}                        // after each pass of pending events
    virtual void BlockDone(LoopPacer& /*pacer*/) {}    // at the end of a block's cycle, before the stop test
};

// Copies the source from its position to its end at the destination's position, one cycle per block
// until a cycle ends at the source's end (so an empty source takes one cycle that moves nothing): let
// events run, bring ChunkSize into the buffer and lower it by the block-size rule against the source's
// size, copy the block, let events run. A source that has grown past the size the rule was applied
// against starts the rule again from 32768 against its new size. A failed read raises and writes
// nothing of its block; a failed write raises. False when the program is ending (after that block).
bool CopyToTheEnd(FileHandle& source, FileHandle& destination, AlignedBuffer& buffer, LoopPacer& pacer,
                  BlockLoopWatcher& watcher, WriteWays* writes = nullptr);

// ---- Refusals before a copy ----

// A source with no end (a character device, a fifo) is refused by core/EndlessSource.h.

// The message shown when a destination is one of the files it would be made from.
QString SameFileMessage(const QString& destination);

}  // namespace tessevo
