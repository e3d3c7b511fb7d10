/*
 * Picks at most two editor indexes, in ascending order.
 */
#include "hexedit/PageMath.h"

namespace tessevo {

std::vector<std::int64_t> SectorWriteBackIndexes(std::int64_t selStart, std::int64_t byteCount, bool lastByteDiffers)
{
    std::vector<std::int64_t> indexes;
    if (selStart > 0 && selStart - 1 < byteCount)
        indexes.push_back(selStart - 1);
    // With 512 bytes, cursor 511 and a differing last byte, the result is 510, 511.
    if (byteCount > 0 && selStart == byteCount - 1 && lastByteDiffers)
        indexes.push_back(selStart);
    return indexes;
}

}  // namespace tessevo
