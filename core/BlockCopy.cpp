#include "core/BlockCopy.h"

#include "core/FileHandle.h"
#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <algorithm>
#include <cerrno>

namespace tessevo {

namespace {

// Copies up to count bytes from the source's position to the destination's inside the system, moving no
// position; returns what it copied, failed when the system refused or failed (a refusal for good turns
// the copy in the system off for this source).
std::int64_t CopyInSystem(FileHandle& source, FileHandle& destination, std::int64_t count, bool& failed)
{
    std::int64_t done = 0;
    while (done < count) {
        off_t from = off_t(source.Tell() + done);
        off_t to = off_t(destination.Tell() + done);
        const std::int64_t ask = std::min(count - done, kLargestCall);
        const ssize_t got
            = Sys().copy_file_range(source.Descriptor(), &from, destination.Descriptor(), &to, size_t(ask), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (SystemCannotCopyHere(errno))
                source.SystemCannotCopy();
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace

bool SystemMayCopyBetween(const FileHandle& source, const FileHandle& destination)
{
    // A failure of the medium waiting to be reported goes to the next write through the buffer.
    return source.IsOpen() && destination.IsWritable() && source.SystemMayCopy() && !source.ReadsAroundTheCacheNow()
        && destination.WriteOutFailure() == 0 && Sys().copy_file_range != nullptr;
}

bool CopyBlock(FileHandle& source, FileHandle& destination, void* buffer, std::int64_t count, std::int64_t& n,
               UnreadableBlock unreadable)
{
    const std::int64_t destinationSize = destination.SizeSeen();
    const bool undoable = unreadable == UnreadableBlock::CallerOverwrites || destination.Tell() >= destinationSize;
    const bool inSystem = SystemMayCopyBetween(source, destination) && count > 0 && undoable;
    std::int64_t copied = 0;   // what the system wrote of this block before the buffer took over
    if (inSystem) {
        bool failed = false;
        const std::int64_t done = CopyInSystem(source, destination, count, failed);
        // A copy that stops short where the size says there is more is not believed: some file systems
        // report nothing copied for files they cannot copy (sysfs, procfs). The buffer reads the block.
        const bool shortOfTheSize = done < count && source.Tell() + done < source.SizeSeen();
        if (!failed && !shortOfTheSize) {
            source.MovedOn(done, done == count, done < count);
            destination.WrittenOn(done);
            n = done;
            return true;
        }
        copied = done;
    }
    source.ReadQuiet(buffer, count, n);
    if (PeekIoStatus() != 0) {
        if (copied > 0 && unreadable == UnreadableBlock::WritesNothing)
            destination.CutBackTo(destinationSize, destination.Tell() + copied);
        return false;
    }
    destination.Write(buffer, n);
    return true;
}

std::int64_t CopyWholeBlocksInSystem(FileHandle& source, FileHandle& destination, std::int64_t count, std::int64_t block)
{
    const bool possible = SystemMayCopyBetween(source, destination) && count > 0 && block > 0
        && destination.Tell() >= destination.SizeSeen();
    if (!possible)
        return 0;
    bool failed = false;
    const std::int64_t done = CopyInSystem(source, destination, count, failed);
    const std::int64_t whole = done / block * block;
    if (done > whole)
        destination.CutBackTo(destination.Tell() + whole, destination.Tell() + done);
    source.MovedOn(whole, whole == count, false);
    destination.WrittenOn(whole);
    return whole;
}

bool RunMayGoThroughBuffer(const FileHandle& source, const FileHandle& destination, std::int64_t count,
                           std::int64_t block, RunPlace place)
{
    return source.IsOpen() && destination.IsWritable() && count > 0 && block > 0
        && (place == RunPlace::Anywhere || destination.Tell() + count <= destination.SizeSeen());
}

std::int64_t WriteWholeBlocksRead(FileHandle& source, FileHandle& destination, const void* buffer,
                                  const TransferResult& read, std::int64_t count, std::int64_t block)
{
    // Before an unreadable block, or the end of the data, the whole blocks read are kept; the block
    // there goes on its own, which tells which it is (and a damaged medium is not asked again for what
    // it gave).
    const std::int64_t readWhole = std::min(read.done, count) / block * block;
    if (readWhole == 0)
        return 0;
    const int savedErrno = errno;
    // Where the write stops, that block is written again on its own, which reports the failure.
    const TransferResult written = destination.WriteHere(buffer, readWhole);
    errno = savedErrno;
    const std::int64_t whole = written.done / block * block;
    source.MovedOn(whole, whole == count, false);
    destination.WrittenOn(whole);
    return whole;
}

std::int64_t CopyWholeBlocksThroughBuffer(FileHandle& source, FileHandle& destination, void* buffer,
                                          std::int64_t count, std::int64_t block, RunPlace place)
{
    if (!RunMayGoThroughBuffer(source, destination, count, block, place))
        return 0;
    const int savedErrno = errno;
    const TransferResult read = source.ReadHere(buffer, count);
    errno = savedErrno;
    return WriteWholeBlocksRead(source, destination, buffer, read, count, block);
}

}  // namespace tessevo
