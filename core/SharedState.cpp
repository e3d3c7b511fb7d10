/*
 * Defines the shared values and binds two references to members of that one object.
 */
#include "core/SharedState.h"

namespace tessevo {

SharedState Shared;
std::int32_t& ChunkSize = Shared.ChunkSize;
std::uint8_t& HexaEditMode = Shared.HexaEditMode;

}  // namespace tessevo
