#include "core/SharedState.h"

namespace tessevo {

std::int32_t ChunkSize = kDefaultChunkSize;
std::uint8_t HexaEditMode = 0;

void ApplyBlockSizeRule(std::int32_t position, std::int32_t limit)
{
    // Widened: position + ChunkSize must not wrap near the top of the range.
    while (ChunkSize > 1 && std::int64_t(position) + ChunkSize >= limit)
        ChunkSize /= 2;
}

}  // namespace tessevo
