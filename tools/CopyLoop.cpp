#include "tools/CopyLoop.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"

#include <algorithm>

namespace tessevo {

std::int32_t KeepChunkSizeInBuffer(std::int32_t bufferSize)
{
    ChunkSize = std::clamp<std::int32_t>(ChunkSize, 1, bufferSize);
    return ChunkSize;
}

void ApplyBlockSizeRule(std::int32_t position, std::int32_t limit)
{
    // Widened: position + ChunkSize must not wrap near the top of the range.
    while (ChunkSize > 1 && std::int64_t(position) + ChunkSize >= limit)
        ChunkSize /= 2;
}

bool CopyToTheEnd(FileHandle& source, FileHandle& destination, AlignedBuffer& buffer, LoopPacer& pacer,
                  BlockLoopWatcher& watcher)
{
    std::int32_t limit = source.Size();
    bool first = true;
    do {
        if (pacer.LetEventsRun())
            watcher.EventsRan();
        if (ToolLoopStopRequested())
            return false;
        KeepChunkSizeInBuffer(kCopyBufferSize);
        const std::int32_t p = source.Position();
        if (!first && p >= limit) {
            // The source grew while it was copied (the end test found more): without a new limit the
            // rule would keep ChunkSize at 1 and copy the growth a byte per block.
            limit = source.Size();
            ChunkSize = kDefaultChunkSize;
        }
        first = false;
        ApplyBlockSizeRule(p, limit);
        std::int32_t n = 0;
        if (!source.CopyBlock(destination, buffer.data(), ChunkSize, n, FileHandle::UnreadableBlock::WritesNothing))
            RaiseIfIoFailed();
        watcher.BlockWritten(n);
        if (pacer.LetEventsRun())
            watcher.EventsRan();
        watcher.BlockDone(pacer);
        if (ToolLoopStopRequested())
            return false;
    } while (!source.EofAfterRead());
    return true;
}

void RefuseTooLarge(std::int64_t size, const QString& what)
{
    if (size >= FileHandle::kLimit)
        throw Failure(QStringLiteral("%1 : 2 Go (2147483648 octets) ou plus, hors de portée de l'outil").arg(what));
}

QString SameFileMessage(const QString& destination)
{
    return QStringLiteral("La destination est aussi un fichier source : %1").arg(destination);
}

}  // namespace tessevo
