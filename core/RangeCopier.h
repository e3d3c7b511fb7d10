#pragma once
// The one copier of byte ranges between two open files: the extraction, the concatenation and the merge
// copy through it. It owns what a copy needs besides the two handles that name and open the files: the
// buffers, the helper thread that reads the next run ahead, and the descriptor that reads a block
// device around the system's cache. One call copies a run between two explicit offsets, in place over
// the destination's content or past its end, and answers what it copied and where a read failed.
//
// Errors: every call answers a TransferResult (core/PositionedIo.h) and sets no status; the command
// that copies turns a failure into its status or IoError, once.

#include "core/PositionedIo.h"

#include <cstdint>
#include <memory>

namespace tessevo {

class AlignedBuffer;
class FileHandle;
class ReadAhead;

// How a copier copies. Each mechanism kept for speed is one setting here, so that a benchmark can run
// the same copy with it and without it.
struct CopierSettings {
    // The system's own copy (copy_file_range), where it is offered and a run lands at or past the
    // destination's end (what it copied before a failure can be cut off there); elsewhere, and where
    // the system refuses these two files, one read and one write a run through the buffer. The
    // extraction leaves it off: it reads and writes, so it knows exactly which bytes it read.
    bool systemCopy = false;
    // Where the source is read around the cache (a device, see aroundTheCache), reads the next run (as
    // long as this one, right after it) on a helper thread while this one is written, so that the
    // device and the destination work at once; the system reads nothing ahead there itself (see
    // ReadAhead.h for the figures). Only for runs of more than one grain, and for a run of one that was
    // itself read ahead.
    bool readAhead = true;
    // What one write call asks the system for at most (see kLargestCachedWrite for its figures).
    std::int64_t largestWrite = kLargestCachedWrite;
    // Reads a block device open for reading only around the system's cache (O_DIRECT) where a read falls
    // on its sectors, so an unreadable sector costs that sector and the system retries nothing around it.
    bool aroundTheCache = false;
};

// The settings kept for speed (readAhead, largestWrite) that the tools' copies take: these defaults,
// which a benchmark changes to run the same copy with a mechanism and without it.
CopierSettings& SpeedSettings();

class RangeCopier {
public:
    // The longest run, and the size of each of the two buffers.
    static constexpr std::int64_t kLongestRun = std::int64_t(1) << 20;

    // Copies between the two handles' descriptors, which must stay open while it copies; the handles'
    // positions are theirs, never moved here. Its buffers are made at their first use; without the
    // memory for them Copy throws std::bad_alloc.
    RangeCopier(const FileHandle& source, const FileHandle& destination, CopierSettings settings = {});
    ~RangeCopier();   // waits for a read under way
    RangeCopier(const RangeCopier&) = delete;
    RangeCopier& operator=(const RangeCopier&) = delete;

    // Copies length bytes (1 .. kLongestRun) from offset `from` of the source to offset `to` of the
    // destination. Answers:
    // - done: the bytes copied, from `from` to `to` on; all of them unless the call failed or ended;
    // - ended: the source's data ended before length (everything that came is copied);
    // - a failed read (error, inWrite false): the damaged area lies in [from + done, from + length) (a
    //   read fails whole where any part of it cannot be read, so a run of one grain says exactly which
    //   grain); of what came before it only whole grains of `grain` bytes are written, so nothing of a
    //   failed block is written;
    // - a failed write (error, inWrite true): done bytes are written, a part of a grain included.
    // No read is under way once it returns.
    TransferResult Copy(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain = 1);

    // Reads count bytes of the source at offset into a buffer of the caller's, around the system's cache
    // where the source is read so and the offset, the count and the buffer's address fall on its sectors;
    // a device that refuses such a read is read through the cache from then on. Nothing is written and
    // nothing is read ahead: what a retry of single sectors reads.
    TransferResult ReadSource(std::int64_t offset, void* into, std::int64_t count) { return Read(offset, into, count); }

    // Reads ahead only what ends at or before limit: the end of the range being copied (0: no read
    // ahead).
    void ReadAheadBefore(std::int64_t limit) { aheadLimit_ = limit; }
    // The end of what the last read that failed asked for: a read ahead reaches past the run that takes
    // its failure, and the damaged area lies somewhere before this offset. 0 when none failed.
    std::int64_t FailedReadEnd() const { return failedReadEnd_; }
    // Whether the source is read around the system's cache now (a block device that takes it).
    bool ReadsAroundTheCache() const { return direct_ >= 0; }

private:
    TransferResult InSystem(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain);
    TransferResult ThroughBuffer(std::int64_t from, std::int64_t to, std::int64_t length, std::int64_t grain);
    // Reads a run into a buffer (data): the read ahead where it began there, else a read now.
    TransferResult ReadRun(std::int64_t from, std::int64_t length, char*& data);
    // One read of the source, around the cache where it falls on the device's sectors.
    TransferResult Read(std::int64_t offset, void* into, std::int64_t count);
    int ReadDescriptorFor(std::int64_t offset, std::int64_t count, const void* into) const;
    void StartReadAhead(std::int64_t offset, std::int64_t count);
    void WaitForReadAhead();
    void OpenAroundTheCache();

    const FileHandle& source_;
    const FileHandle& destination_;
    CopierSettings settings_;
    std::unique_ptr<AlignedBuffer> buffers_[2];
    int current_ = 0;   // the buffer of the run read last; the other takes the read ahead
    std::unique_ptr<ReadAhead> reader_;
    struct Ahead {
        int fd = -1;
        std::int64_t offset = 0;
        std::int64_t count = 0;
        TransferResult result;
        bool ready = false;   // read and not taken yet
    } ahead_;
    std::int64_t aheadLimit_ = 0;
    std::int64_t failedReadEnd_ = 0;
    int direct_ = -1;      // the source opened again around the cache, or -1
    int sectorSize_ = 512;
};

}  // namespace tessevo
