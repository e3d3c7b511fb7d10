#pragma once
// The copy strategies between two open handles: inside the system (copy_file_range) where it can, else
// through a buffer. They use the handles' public calls only, and move both positions by what they copy.

#include "core/PositionedIo.h"

#include <cstdint>

namespace tessevo {

class FileHandle;

// Whether the system may be asked to copy from the source's position to the destination's: both open,
// the destination writable, and the source neither refused by the system before nor read around the
// cache (the system's copy would read through the cache), and no failure of the destination's medium
// waiting to be reported by its next write.
bool SystemMayCopyBetween(const FileHandle& source, const FileHandle& destination);

// What a block whose read fails leaves in the destination.
enum class UnreadableBlock {
    CallerOverwrites,   // the caller writes its own bytes over the block (the extraction's fill)
    WritesNothing,      // the destination is left as it was before the block
};

// Reads up to count bytes from source and writes them to the destination, as ReadQuiet and Write
// would: true when the read succeeded (n bytes, both positions moved on by n); false with the read's
// status pending when it failed (n and the source's position as they were). A failed write raises.
// Where the system can copy between the two files itself the bytes never pass through the buffer;
// when that copy fails, the block is done again through the buffer, which tells a failed read from a
// failed write and writes over anything the system copied before it failed. With WritesNothing the
// system copies only blocks that land at or past the destination's end, so that what it copied before
// a failed read can be cut off again; blocks over old content go through the buffer.
bool CopyBlock(FileHandle& source, FileHandle& destination, void* buffer, std::int64_t count, std::int64_t& n,
               UnreadableBlock unreadable = UnreadableBlock::CallerOverwrites);

// For a loop that copies a run of equal blocks with nothing to do between them: copies up to count
// bytes inside the system in one go, and keeps only the whole blocks of `block` bytes it copied (both
// positions move on by them; what it copied of an unfinished block is cut off again). Returns their
// bytes: fewer than count when the system stopped or failed, 0 when it cannot copy here or the
// destination has content where the run would land. Sets no status: the block after the run goes
// through CopyBlock, which tells the failure. count must be a multiple of block.
std::int64_t CopyWholeBlocksInSystem(FileHandle& source, FileHandle& destination, std::int64_t count,
                                     std::int64_t block);

// Where a run through the buffer may land.
enum class RunPlace {
    OverContent,   // only wholly over the destination's content (else nothing is done)
    Anywhere,      // also at or past its end (a caller that overwrites what a failed block leaves)
};

// The same for a run that lands wholly over the destination's content, where the system's copy is not
// used (a read failing in the middle could not be undone there), or, with RunPlace::Anywhere, for a
// source the system's copy would not serve as well (read around the cache): the run is read into buffer
// (count bytes) in one loop and written in one. Of a run not read whole (an unreadable block, the end of
// the data) the whole blocks read before it are written, and nothing when there are none; of a write the
// system took in part, only the whole blocks count.
std::int64_t CopyWholeBlocksThroughBuffer(FileHandle& source, FileHandle& destination, void* buffer,
                                          std::int64_t count, std::int64_t block,
                                          RunPlace place = RunPlace::OverContent);

// The two halves of that, for a caller that reads the run its own way (ahead of time, on another
// thread): whether a run may go through the buffer here at all, and the write of the whole blocks of
// what the read of count bytes at the source's position gave (read), moving both positions on by them.
bool RunMayGoThroughBuffer(const FileHandle& source, const FileHandle& destination, std::int64_t count,
                           std::int64_t block, RunPlace place);
std::int64_t WriteWholeBlocksRead(FileHandle& source, FileHandle& destination, const void* buffer,
                                  const TransferResult& read, std::int64_t count, std::int64_t block);

}  // namespace tessevo
