/*
 * Adds up the widths of a row's parts to place each digit and character, and undoes that sum to
 * find the byte under a point. The methods read the public settings afresh, so FitWidth, which
 * changes the blanks, has to run before cells are asked for, and painting and HitTest need the
 * same first row.
 */
#include "platform/hexeditor/model/HexLayout.h"

#include <algorithm>
#include <cmath>

namespace tessevo {

std::int64_t HexLayout::RowCount(std::int64_t size) const
{
    // Taking 1 off before dividing rounds up without overflowing near the largest size: 16 bytes
    // give 1 row, 17 give 2.
    return size <= 0 ? 0 : (size - 1) / bytesPerLine + 1;
}

int HexLayout::RowsPerPage(int height) const { return std::max(1, (height - topMargin) / rowHeight); }

int HexLayout::VisibleRows(int height) const
{
    return std::max(1, (height - topMargin + rowHeight - 1) / rowHeight);
}

std::int64_t HexLayout::MaxTopRow(std::int64_t size, int height) const
{
    return std::max<std::int64_t>(0, RowCount(size) - RowsPerPage(height));
}

std::int64_t HexLayout::TopRowShowing(std::int64_t row, std::int64_t topRow, int height) const
{
    if (row < topRow)
        return row;
    const int page = RowsPerPage(height);
    if (row >= topRow + page)
        return row - page + 1;
    return topRow;
}

std::int64_t HexLayout::ClampTopRow(std::int64_t topRow, std::int64_t size, int height) const
{
    return std::clamp<std::int64_t>(topRow, 0, MaxTopRow(size, height));
}

int HexLayout::RowY(std::int64_t row, std::int64_t firstRow) const
{
    return topMargin + int(row - firstRow) * rowHeight;
}

int HexLayout::HexCell(int column, int nibble) const
{
    return HexStartCell() + 2 * column + GroupOf(column) * groupGapCells + nibble;
}

int HexLayout::HexEndCell() const { return HexCell(bytesPerLine - 1, 1) + 1; }

int HexLayout::Width() const { return int(std::ceil(CellX(RowCells()) + margin)); }

bool HexLayout::FitWidth(int width)
{
    separatorBlankCells = groupGapCells = charGapCells = 1;
    int* const blanks[] = {&separatorBlankCells, &charGapCells, &groupGapCells};
    // Each width is tested before the next drop, so the last drop is tested after the loop. The
    // default row needs 666, 656, 646, then 576 pixels; at 650 the group blanks stay.
    for (int* blank : blanks) {
        if (Width() <= width)
            return true;
        *blank = 0;
    }
    return Width() <= width;
}

HexHit HexLayout::HitTest(double x, int y, std::int64_t firstRow, std::int64_t size) const
{
    HexHit hit;
    if (size <= 0)
        return hit;
    const int dy = y - topMargin;
    // Integer division rounds toward 0, so without the -1 a point just above the first row would
    // count as in it.
    const std::int64_t row = firstRow + (dy < 0 ? -1 : dy / rowHeight);
    const double cell = (x - margin) / charWidth;

    int column = 0;
    if (cell >= CharStartCell() - 0.5 * charGapCells) {
        // The character column; half the blank before it belongs to its first character.
        hit.character = true;
        // In the half blank floor falls one cell short: cell 49.6 with the characters from 50
        // gives -1, raised to 0.
        column = std::clamp(int(std::floor(cell)) - CharStartCell(), 0, bytesPerLine - 1);
    } else if (cell >= HexStartCell()) {
        // A byte takes its two digits and the blank after its group, so every point of the hex column
        // names a byte.
        const int inHex = int(std::floor(cell)) - HexStartCell();
        const int groupCells = 2 * bytesPerColumn + groupGapCells;
        const int group = inHex / groupCells;
        const int inGroup = inHex % groupCells;
        column = group * bytesPerColumn + std::min(inGroup / 2, bytesPerColumn - 1);
        // On a group's blank the low digit of the byte before it is taken: by default inHex 9
        // gives column 3, nibble 1.
        hit.nibble = inGroup >= 2 * bytesPerColumn ? 1 : inGroup % 2;
        column = std::min(column, bytesPerLine - 1);
    }
    std::int64_t offset = RowStart(std::max<std::int64_t>(row, 0)) + column;
    if (row < 0) {
        offset = 0;
        hit.nibble = 0;
    }
    if (offset >= size) {
        offset = size - 1;
        hit.nibble = 0;
    }
    hit.offset = offset;
    if (hit.character)
        hit.nibble = 0;
    return hit;
}

}  // namespace tessevo
