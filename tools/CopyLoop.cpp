#include "tools/CopyLoop.h"

#include "core/AlignedBuffer.h"
#include "core/BlockCopy.h"
#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/ReadAhead.h"
#include "core/SharedState.h"
#include "core/SystemCalls.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tessevo {

std::int64_t BlockRuns::Blocks(std::int64_t p, std::int64_t limit, std::int64_t chunk) const
{
    if (p < kRunsFrom)
        return 0;
    // A block at q keeps its size while q + chunk stays below the limit.
    const std::int64_t untilTheRule = (limit - 1 - p) / chunk;
    return std::min(bytes_ / chunk, untilTheRule);
}

void BlockRuns::Took(std::chrono::steady_clock::duration time)
{
    // A run is judged by the faster of its pace and the one before it: the system pauses a writer now
    // and then while it writes dirty pages out (a copy of gigabytes), and one such pause says nothing of
    // the medium; runs lowered for it would stay short and cost a call each for the rest of the copy.
    // A slow medium is slow run after run, and its runs are lowered as before.
    const double pace = std::chrono::duration<double>(time).count() / double(bytes_);
    const double expected = std::min(pace, lastPace_) * double(bytes_);
    lastPace_ = pace;
    const double interval = std::chrono::duration<double>(LoopPacer::kEventInterval).count();
    if (expected > interval)
        bytes_ = std::max<std::int64_t>(bytes_ / 2, kCopyBufferSize);
    else if (expected < interval / 4)
        bytes_ = std::min(bytes_ * 2, kLongestRun);
}

bool RunWays::Choice(int throughBuffer, int inSystem, std::int64_t runs) const
{
    if (throughBuffer < kSamples || inSystem < kSamples)
        return inSystem <= throughBuffer;   // both ways in turn, to begin with
    const bool systemFaster = paces_[1].Fastest() <= paces_[0].Fastest();
    return runs % kTryOtherEvery == kTryOtherEvery - 1 ? !systemFaster : systemFaster;
}

bool RunWays::InSystemNext() const { return Choice(paces_[0].Count(), paces_[1].Count(), runs_); }

bool RunWays::InSystemAfter(bool inSystem) const
{
    return Choice(paces_[0].Count() + (inSystem ? 0 : 1), paces_[1].Count() + (inSystem ? 1 : 0), runs_ + 1);
}

void RunWays::Took(bool inSystem, std::int64_t bytes, std::chrono::steady_clock::duration time)
{
    if (bytes <= 0)
        return;
    paces_[inSystem ? 1 : 0].Add(bytes, time);
    ++runs_;
}

void WriteWays::Wrote(bool sentOn, std::int64_t bytes, std::chrono::steady_clock::duration time)
{
    paces_[sentOn ? 1 : 0].Add(bytes, time);
}

bool WriteWays::CacheSlowerThanTheDisk() const
{
    if (paces_[0].Count() < kSamples || paces_[1].Count() < kSamples)
        return false;
    // By a margin, so that runs of about the same pace do not turn it.
    return paces_[0].Fastest() > 1.25 * paces_[1].Fastest();
}

RunBuffer::RunBuffer() = default;

RunBuffer::~RunBuffer() = default;

bool RunBuffer::Usable()
{
    if (!buffers_[0] && !refused_) {
        const auto size = std::size_t(BlockRuns::kLongestRun);
        try {
            buffers_[0] = std::make_unique<AlignedBuffer>(size);
            std::memset(buffers_[0]->data(), 0, size);
        } catch (const std::bad_alloc&) {
            refused_ = true;
            return false;
        }
        try {
            buffers_[1] = std::make_unique<AlignedBuffer>(size);
            std::memset(buffers_[1]->data(), 0, size);
            reader_ = std::make_unique<ReadAhead>();
        } catch (const std::bad_alloc&) {
            buffers_[1].reset();   // runs go on, each read in its turn
        }
    }
    return buffers_[0] != nullptr;
}

TransferResult RunBuffer::ReadRun(FileHandle& source, std::int64_t count, char*& data)
{
    Settle();
    const std::int64_t offset = source.Tell();
    if (ahead_.done) {
        ahead_.done = false;
        char* const read = buffers_[1 - current_]->data();
        // A device that refused the read around the cache (EINVAL) is read again here, which turns to
        // reads through the cache.
        const bool same = ahead_.source == &source && ahead_.offset == offset
            && ahead_.fd == source.ReadDescriptorFor(offset, ahead_.count, read) && ahead_.result.error != EINVAL;
        if (same) {
            current_ = 1 - current_;
            data = read;
            const TransferResult& got = ahead_.result;
            // A read that failed stands for the run, whatever its length now: the damaged area lies
            // somewhere in what it asked for (reads fail whole where any part of them cannot be read),
            // and asking for it again would cost a damaged medium another failure.
            if (got.error != 0)
                failedReadEnd_ = ahead_.offset + ahead_.count;
            if (got.done >= count)
                return {count, 0, false};
            if (got.done < ahead_.count)
                return got;   // where the data ended, a longer read ends there too
            TransferResult rest = source.ReadFrom(offset + got.done, data + got.done, count - got.done);
            rest.done += got.done;
            return rest;
        }
    }
    data = buffers_[current_]->data();
    return source.ReadFrom(offset, data, count);
}

void RunBuffer::ReadNextAhead(const FileHandle& source, std::int64_t offset, std::int64_t count)
{
    // Never into what a read ahead found damaged: that goes block by block.
    if (!reader_ || reader_->Started() || limit_ <= 0 || count <= 0 || offset + count >= limit_
        || offset < failedReadEnd_)
        return;
    char* const into = buffers_[1 - current_]->data();
    const int fd = source.ReadDescriptorFor(offset, count, into);
    if (!reader_->Start(fd, into, count, offset))
        return;
    ahead_ = {&source, fd, offset, count, {}, false};
}

void RunBuffer::Settle()
{
    if (reader_ && reader_->Started()) {
        ahead_.result = reader_->Wait();
        ahead_.done = true;
    }
}

std::int64_t CopyRun(FileHandle& source, FileHandle& destination, std::int64_t count, std::int64_t block,
                     bool systemMay, RunPlace place, RunWays& ways, RunBuffer& buffer, WriteWays* writes)
{
    const auto start = LoopPacer::Clock::now();
    const bool sentOn = destination.WritesThroughNow();
    const bool bothWays = systemMay && SystemMayCopyBetween(source, destination);
    const bool inSystem = bothWays && ways.InSystemNext();
    std::int64_t copied = inSystem ? CopyWholeBlocksInSystem(source, destination, count, block) : 0;
    if (copied == 0 && (!inSystem || !source.SystemMayCopy()) && buffer.Usable()
        && RunMayGoThroughBuffer(source, destination, count, block, place)) {
        const int savedErrno = errno;
        char* data = nullptr;
        const TransferResult read = buffer.ReadRun(source, count, data);
        // The next run is read while this one is written, where it is to go through the buffer too.
        if (read.done == count && !(bothWays && ways.InSystemAfter(false)))
            buffer.ReadNextAhead(source, source.Tell() + count, count);
        copied = WriteWholeBlocksRead(source, destination, data, read, count, block);
        buffer.Settle();
        errno = savedErrno;
    }
    const auto time = LoopPacer::Clock::now() - start;
    if (bothWays && copied == count)
        ways.Took(inSystem && source.SystemMayCopy(), copied, time);
    // Where a large copy leaves its last part in the cache, the rest is written through too once the
    // cache proves the slower. A run across the end of writing through tells neither.
    if (writes && copied == count && destination.MayWriteThrough() && sentOn == destination.WritesThroughNow()) {
        writes->Wrote(sentOn, copied, time);
        if (!sentOn && writes->CacheSlowerThanTheDisk())
            destination.WriteThrough();
    }
    return copied;
}

bool WriteThroughWhenLarge(FileHandle& destination, std::int64_t bytesToWrite)
{
    const std::int64_t kept = Sys().dirty_threshold ? Sys().dirty_threshold() : -1;
    if (kept <= 0 || bytesToWrite <= kept)
        return false;
    const std::int64_t unhindered = kept / 4 * 3;
    return destination.WriteThrough(destination.Tell() + bytesToWrite - unhindered);
}

std::int32_t KeepChunkSizeInBuffer(std::int32_t bufferSize)
{
    ChunkSize = std::clamp<std::int32_t>(ChunkSize, 1, bufferSize);
    return ChunkSize;
}

void ApplyBlockSizeRule(std::int64_t position, std::int64_t limit)
{
    while (ChunkSize > 1 && position + ChunkSize >= limit)
        ChunkSize /= 2;
}

bool CopyToTheEnd(FileHandle& source, FileHandle& destination, AlignedBuffer& buffer, LoopPacer& pacer,
                  BlockLoopWatcher& watcher, WriteWays* writes)
{
    std::int64_t limit = source.Size();
    bool first = true;
    BlockRuns runs;
    RunWays ways;
    RunBuffer runBuffer;
    runBuffer.ReadAheadBefore(limit);
    do {
        if (pacer.LetEventsRun())
            watcher.EventsRan();
        if (ToolLoopStopRequested())
            return false;
        KeepChunkSizeInBuffer(kCopyBufferSize);
        const std::int64_t p = source.Position();
        if (!first && p >= limit) {
            // The source grew while it was copied (the end test found more): without a new limit the
            // rule would keep ChunkSize at 1 and copy the growth a byte per block.
            limit = source.Size();
            runBuffer.ReadAheadBefore(limit);
            ChunkSize = kDefaultChunkSize;
        }
        first = false;
        ApplyBlockSizeRule(p, limit);
        bool runDone = false;
        if (const std::int64_t blocks = runs.Blocks(p, limit, ChunkSize); blocks >= 2) {
            const auto start = LoopPacer::Clock::now();
            // Over the destination's content (a merge into a file) one read and one write a run, as a
            // failed read there could not be undone.
            const bool appending = destination.Tell() >= destination.SizeSeen();
            const std::int64_t copied = CopyRun(source, destination, blocks * ChunkSize, ChunkSize, appending,
                                                appending ? RunPlace::Anywhere : RunPlace::OverContent, ways,
                                                runBuffer, writes);
            runs.Took(LoopPacer::Clock::now() - start);
            if (copied > 0)
                watcher.BlockWritten(copied);
            // A run the system did not finish goes on with its next block the ordinary way, which
            // tells a failed read (nothing of that block written) from a failed write.
            runDone = copied == blocks * ChunkSize;
        }
        if (!runDone) {
            const bool standsForARun = p >= BlockRuns::kRunsFrom && runs.DownToOneBlock(ChunkSize);
            const auto start = LoopPacer::Clock::now();
            std::int64_t n = 0;
            if (!CopyBlock(source, destination, buffer.data(), ChunkSize, n, UnreadableBlock::WritesNothing))
                RaiseIfIoFailed();
            if (standsForARun)
                runs.Took(LoopPacer::Clock::now() - start);
            watcher.BlockWritten(n);
        }
        if (pacer.LetEventsRun())
            watcher.EventsRan();
        watcher.BlockDone(pacer);
        if (ToolLoopStopRequested())
            return false;
    } while (!source.EofAfterRead());
    return true;
}

QString SameFileMessage(const QString& destination)
{
    return QStringLiteral("La destination est aussi un fichier source : %1").arg(destination);
}

}  // namespace tessevo
