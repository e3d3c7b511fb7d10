#include "core/SharedState.h"

namespace tessevo {

SharedState Shared;
std::int32_t& ChunkSize = Shared.ChunkSize;
std::uint8_t& HexaEditMode = Shared.HexaEditMode;

void ApplyBlockSizeRule(std::int32_t position, std::int32_t limit)
{
    // Widened: position + ChunkSize must not wrap near the top of the range.
    while (ChunkSize > 1 && std::int64_t(position) + ChunkSize >= limit)
        ChunkSize /= 2;
}

}  // namespace tessevo
