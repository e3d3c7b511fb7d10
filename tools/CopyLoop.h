#pragma once
// What the copy loops share: the block size and its rule, the length of runs, the block loop of the
// concatenation and the merge, the guards against a file written into itself and against a source that has no end.

#include "core/RangeCopier.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace tessevo {

class FileHandle;
class LoopPacer;

constexpr std::int32_t kCopyBufferSize = 32768;

// ---- The block size ----

// Brings ChunkSize back into 1 .. bufferSize, whatever a control or another command left there, so a
// block never exceeds the buffer. Returns the value kept.
std::int32_t KeepChunkSizeInBuffer(std::int32_t bufferSize);

// The block-size rule, before a block read at position: while ChunkSize is above 1 and position +
// ChunkSize reaches limit, halve it. The lowered value stays.
// Positions and the limit are 64-bit; ChunkSize stays a 32-bit block size.
void ApplyBlockSizeRule(std::int64_t position, std::int64_t limit);

// ---- Runs ----
// Past the first MiB of what is copied, the blocks of its body (all of ChunkSize, none that the
// block-size rule would lower) go in runs of up to RangeCopier::kLongestRun (1 MiB), one call of the
// copier each, with no pass of events between the blocks of a run: a call a block costs more than the
// copy itself (32 KiB calls reach two thirds of the speed of one large call). The copies run on the
// window's thread, so a run must leave the window its turn every few milliseconds: the length of the
// next run follows the time the last one took, halved while a run takes longer than the event interval
// (2 ms), doubled again below a quarter of it, between one block and 1 MiB. (1 MiB from the page cache
// takes a few hundred microseconds, so a fast medium keeps the longest runs.)
class RunLength {
public:
    static constexpr std::int64_t kRunsFrom = 1 << 20;

    // How many blocks of chunk bytes at position p (counted from the start of what is copied) the next
    // run holds, against the rule's limit: 1 before kRunsFrom and where the rule would lower the next.
    std::int64_t Blocks(std::int64_t p, std::int64_t limit, std::int64_t chunk) const;
    void Took(std::chrono::steady_clock::duration time);

private:
    std::int64_t bytes_ = RangeCopier::kLongestRun;
};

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
// (or run of blocks, RunLength) until a cycle ends at the source's end (so an empty source takes one
// cycle that moves nothing): let events run, bring ChunkSize into the buffer and lower it by the
// block-size rule against the source's size, copy (the system's copy where it is offered, see
// RangeCopier), let events run. A source that has grown past the size the rule was applied against
// starts the rule again from 32768 against its new size. A failed read raises IoError and writes
// nothing of its block; a failed write raises once what fitted is written. False when the program is
// ending (after that block).
bool CopyToTheEnd(FileHandle& source, FileHandle& destination, LoopPacer& pacer, BlockLoopWatcher& watcher);

// ---- Refusals before a copy ----

// The message that refuses a source which is a character device (/dev/zero, a terminal) or a fifo:
// neither has an end to copy up to. Empty for any other source. Asked before anything is opened or
// created; the message goes in a plain box, as the refusal of a file written into itself does.
QString EndlessSourceMessage(const QString& source);

// The first of the sources' refusals, shown; true when one was shown.
bool RefusedAsEndless(std::initializer_list<QString> sources);

// The message shown when a destination is one of the files it would be made from.
QString SameFileMessage(const QString& destination);

}  // namespace tessevo
