#include "tools/CopyLoop.h"

#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"

#include <algorithm>

namespace tessevo {

std::int64_t RunLength::Blocks(std::int64_t p, std::int64_t limit, std::int64_t chunk) const
{
    if (p < kRunsFrom)
        return 1;
    // A block at q keeps its size while q + chunk stays below the limit.
    const std::int64_t untilTheRule = (limit - 1 - p) / chunk;
    return std::clamp<std::int64_t>(std::min(bytes_ / chunk, untilTheRule), 1, RangeCopier::kLongestRun / chunk);
}

void RunLength::Took(std::chrono::steady_clock::duration time)
{
    constexpr auto kInterval = std::chrono::duration_cast<std::chrono::microseconds>(LoopPacer::kEventInterval);
    if (time > kInterval)
        bytes_ = std::max<std::int64_t>(bytes_ / 2, kCopyBufferSize);
    else if (time < kInterval / 4)
        bytes_ = std::min(bytes_ * 2, RangeCopier::kLongestRun);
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

bool CopyToTheEnd(FileHandle& source, FileHandle& destination, LoopPacer& pacer, BlockLoopWatcher& watcher)
{
    CopierSettings settings = SpeedSettings();
    settings.systemCopy = true;
    RangeCopier copier(source, destination, settings);
    std::int64_t limit = source.Size();
    copier.ReadAheadBefore(limit);
    RunLength runs;
    std::int64_t blockByBlockUntil = 0;   // where a run stopped short, the rest of it goes block by block
    bool first = true;
    bool ended = false;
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
            copier.ReadAheadBefore(limit);
            ChunkSize = kDefaultChunkSize;
        }
        first = false;
        ApplyBlockSizeRule(p, limit);
        const std::int64_t block = ChunkSize;
        const std::int64_t blocks = p < blockByBlockUntil ? 1 : runs.Blocks(p, limit, block);
        const std::int64_t at = destination.Position();
        const auto start = LoopPacer::Clock::now();
        const TransferResult copied = copier.Copy(p, at, blocks * block, block);
        runs.Took(LoopPacer::Clock::now() - start);
        // The positions move on by what was copied; after a failed write, the source by what was read.
        source.Seek(p + (copied.inWrite ? blocks * block : copied.done));
        destination.Seek(at + copied.done);
        const std::int64_t counted = copied.error != 0 ? copied.done / block * block : copied.done;
        if (counted > 0 || copied.error == 0)
            watcher.BlockWritten(counted);
        // The one place where the copy's failures become the I/O error. A run that stopped at an
        // unreadable block goes on block by block, so the failure is that of its own block.
        if (copied.error != 0 && (copied.inWrite || blocks == 1))
            throw IoError(HostErrorCode(copied.error));
        if (copied.error != 0)
            blockByBlockUntil = std::max(p + blocks * block, copier.FailedReadEnd());
        ended = copied.ended;
        if (pacer.LetEventsRun())
            watcher.EventsRan();
        watcher.BlockDone(pacer);
        if (ToolLoopStopRequested())
            return false;
    } while (!ended && !source.Eof());
    return true;
}

QString EndlessSourceMessage(const QString& source)
{
    switch (KindOf(source)) {
    case FileKind::CharacterDevice:
        return QStringLiteral("La source est un périphérique sans fin, ni fichier ni disque : %1").arg(source);
    case FileKind::Fifo:
        return QStringLiteral("La source est un tube (fifo), sans taille ni fin : %1").arg(source);
    default:
        return {};
    }
}

bool RefusedAsEndless(std::initializer_list<QString> sources)
{
    for (const QString& source : sources) {
        if (const QString message = EndlessSourceMessage(source); !message.isEmpty()) {
            Dialogs().ShowMessage(message);
            return true;
        }
    }
    return false;
}

QString SameFileMessage(const QString& destination)
{
    return QStringLiteral("La destination est aussi un fichier source : %1").arg(destination);
}

}  // namespace tessevo
