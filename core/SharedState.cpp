#include "core/SharedState.h"

namespace tessevo {

std::int32_t ChunkSize = kDefaultChunkSize;
std::uint8_t HexaEditMode = 0;

}  // namespace tessevo
