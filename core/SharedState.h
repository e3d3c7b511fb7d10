#pragma once
// The process-wide values the tools share.

#include <cstdint>

namespace tessevo {

constexpr std::int32_t kDefaultChunkSize = 32768;

// ---- The shared values, in one place ----
struct SharedState {
    // Block size of the copy loops: 32768 when the main window is created; each copy sets it again when
    // it starts and halves it near the end of what it reads; the Extract window's block-size control
    // sets it.
    std::int32_t ChunkSize = kDefaultChunkSize;
    // The mode the next "HexaEdit" opens a file in: 1 = normal (whole file), 0 = sector (page by page).
    std::uint8_t HexaEditMode = 0;

    void Reset() { *this = SharedState(); }   // the values of a fresh start
};
extern SharedState Shared;

// The names the program uses for them.
extern std::int32_t& ChunkSize;
extern std::uint8_t& HexaEditMode;

}  // namespace tessevo
