#include "tools/CopyLoop.h"

#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"

#include <algorithm>

namespace tessevo {

std::int32_t UsableChunkSize()
{
    ChunkSize = std::clamp<std::int32_t>(ChunkSize, 1, kCopyBufferSize);
    return ChunkSize;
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
