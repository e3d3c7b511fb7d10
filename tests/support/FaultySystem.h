#pragma once
// A damaged or full medium for the real loops: while an instance lives, the file layer's calls to the
// operating system go through it. Reads that touch a chosen range of a file fail with EIO, as a bad
// sector does; writes past a chosen size meet a full disk; writes can be cut short to show that the
// file layer completes them; a file can hold less than its size says, or grow while it is read. Files
// are named by path (a backup's temporary copy, ".name.tmpXXXXXX", meets the faults of the name it is
// renamed to); everything else passes to the host.

#include <QString>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessevo::test {

class FaultySystem {
public:
    FaultySystem();    // installs itself in the file layer's table
    ~FaultySystem();   // restores the host's calls
    FaultySystem(const FaultySystem&) = delete;
    FaultySystem& operator=(const FaultySystem&) = delete;

    // A read of that file that touches [offset, offset + length) fails with the error.
    void FailReads(const QString& path, std::int64_t offset, std::int64_t length, int error = EIO);
    // The same as a damaged medium does it: a read that begins before the range gives the bytes that
    // lie before it; the next one, beginning in it, fails.
    void FailReadsAfterPart(const QString& path, std::int64_t offset, std::int64_t length, int error = EIO);
    // Writes to that file never carry it past size bytes: what fits is written, then ENOSPC.
    void DiskFullAt(const QString& path, std::int64_t size);
    // Writes to that file that reach offset write what lies before it, then fail with the error (a
    // medium that fails in the middle of a save).
    void FailWritesFrom(const QString& path, std::int64_t offset, int error = EIO);
    // Flushing that file to the medium (fsync or fdatasync) fails with the error.
    void FailSync(const QString& path, int error = EIO);
    // Closing that file closes it and reports the error (as a network file system reports a write
    // that failed on the server).
    void FailClose(const QString& path, int error = EIO);
    // Every file system says it has that many bytes free (fstatvfs).
    void FreeSpace(std::int64_t bytes);
    // Every file system says nothing of its size (fstatvfs gives 0 blocks in all and 0 free), as a FUSE
    // file system without statfs does.
    void SizeUnknown();
    // Each write call to that file takes at most that many bytes.
    void ShortWrites(const QString& path, std::size_t maxPerCall);
    // Each read call of that file gives at most that many bytes.
    void ShortReads(const QString& path, std::size_t maxPerCall);
    // The next count read and write calls of that file fail with EINTR, as a call a signal broke.
    void Interrupt(const QString& path, int count);
    // Every open of that name fails with the error.
    void FailOpen(const QString& path, int error);
    // Reads of that file give nothing from offset on, while its size stays what the system says (as a
    // network or FUSE file system that lies about a size, or a sysfs file, does).
    void DataEndsAt(const QString& path, std::int64_t offset);
    // The first read of that file that reaches offset first makes the file size bytes long (a hole), as
    // another program appending to it would.
    void GrowAt(const QString& path, std::int64_t offset, std::int64_t size);

    // Writes to that file below keepFrom are taken whole and dropped, leaving a hole, and so is the
    // part of a copy inside the system that lands there (the source's end still ends it): a test
    // copies gigabytes and checks the result's size and its tail without writing them.
    void DropWritesBelow(const QString& path, std::int64_t keepFrom);
    // That file looks like a block device of size bytes to the file layer: fstat and stat say a block
    // device whose own size is 0; the device's size call gives size and sectorSize.
    void AsBlockDevice(const QString& path, std::int64_t size, int sectorSize = 512);
    // Opens of that file with O_DIRECT fail with EINVAL (as on an old tmpfs), or, with atOpen false,
    // succeed and every read through them fails with EINVAL (a device that takes no unaligned
    // transfer).
    void RefuseDirect(const QString& path, bool atOpen);
    // Runs before each write call (pwrite) with the file's path, the offset and the count, on the thread
    // that writes, while reads on other threads go on.
    using WriteHook = std::function<void(const QString& path, std::int64_t offset, std::int64_t count)>;
    void BeforeWrite(WriteHook hook);

    int FailedReads() const;    // how many reads were refused
    // Reads of that file that went around the system's cache (through a descriptor opened with
    // O_DIRECT), and those that went through it; refused ones are not counted.
    int DirectReads(const QString& path) const;
    int CachedReads(const QString& path) const;
    // The bytes written to that file, by writes or the system's copies.
    std::int64_t WrittenBytes(const QString& path) const;
    // The largest count one write call (pwrite) asked to write to that file; 0 when there was none.
    std::int64_t LargestWrite(const QString& path) const;
    int OpenFiles() const;      // files opened through the layer and not closed yet
    int WriteCalls() const;     // write calls that reached this stand-in, refused ones included
    int DataSyncs(const QString& path) const;   // fdatasync calls for that file, refused ones included
};

// From now until the file layer's table is put back (a FaultySystem's end, the fixture's next set-up),
// the system refuses every copy between two files with EXDEV, as it does between two file systems.
void RefuseSystemCopies();

}  // namespace tessevo::test
