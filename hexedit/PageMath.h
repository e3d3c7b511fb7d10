#pragma once
// The arithmetic of the sector view, as pure functions: a page is 512 bytes of the file, page p holds
// the bytes 512 × p .. 512 × p + 511, and the editor numbers the bytes of the page it holds from 0.
//
// Sizes, positions and page indexes are 64-bit: a file or disk of any size opens in either mode.

#include <cstdint>
#include <vector>

namespace tessevo {

constexpr std::int32_t SectorSize = 512;

// The file offset at which page pageIndex starts.
constexpr std::int64_t PageOffset(std::int64_t pageIndex) { return pageIndex * SectorSize; }

// The scroll bar's maximum for a file of that size: its whole pages, plus one more that holds what is
// left (an empty page when the size is a multiple of 512).
constexpr std::int64_t LastPageIndex(std::int64_t fileSize) { return fileSize / SectorSize; }

// The file position of the editor's byte index on page pageIndex (pageIndex 0 in normal mode, where the
// editor holds the whole file).
constexpr std::int64_t FilePosition(std::int64_t index, std::int64_t pageIndex) { return index + PageOffset(pageIndex); }

// The bytes of the page a sector-mode write-back sends to the file, as indexes in the editor, in file
// order. The byte before the cursor (selStart) goes, when there is one on the page: after a typed byte
// the cursor has moved on past it. When the cursor stands on the last byte the editor holds the cursor
// cannot move on, so that byte goes too when it differs from what the file was last known to hold there
// (lastByteDiffers).
std::vector<std::int64_t> SectorWriteBackIndexes(std::int64_t selStart, std::int64_t byteCount, bool lastByteDiffers);

}  // namespace tessevo
