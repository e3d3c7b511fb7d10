#pragma once
// What the copy loops share: the block size and its rule, the block loop of the concatenation and the
// merge, the guard against a file written into itself, and the 2 GiB limit of signed 32-bit positions.

#include <QString>

#include <cstdint>

namespace tessevo {

class AlignedBuffer;
class FileHandle;
class LoopPacer;

constexpr std::int32_t kCopyBufferSize = 32768;

// ---- The block size ----

// Brings ChunkSize back into 1 .. bufferSize, whatever a control or another command left there, so a
// block never exceeds the buffer. Returns the value kept.
std::int32_t KeepChunkSizeInBuffer(std::int32_t bufferSize);

// The block-size rule, before a block read at position: while ChunkSize is above 1 and position +
// ChunkSize reaches limit, halve it. The lowered value stays.
void ApplyBlockSizeRule(std::int32_t position, std::int32_t limit);

// ---- The block loop of the concatenation and the merge ----

// What a caller sees of the loop, between its steps.
class BlockLoopWatcher {
public:
    virtual ~BlockLoopWatcher() = default;
    virtual void BlockWritten(std::int32_t /*n*/) {}   // right after a block's bytes are written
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
                  BlockLoopWatcher& watcher);

// ---- Refusals before a copy ----

// Throws a Failure naming the file when size is 2 GiB or more.
void RefuseTooLarge(std::int64_t size, const QString& what);

// The message shown when a destination is one of the files it would be made from.
QString SameFileMessage(const QString& destination);

}  // namespace tessevo
