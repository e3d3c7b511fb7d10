#pragma once
// Where things go in the hex editor: rows and byte columns of offsets, the character cells of a row, their
// pixels, and the hit test of a point. Pure arithmetic over a few settings, no painting.
//
// A row reads, in character cells of a fixed-pitch font:
//   OOOOOOOO: HHHH HHHH HHHH ... HHHH CCCCCCCCCCCCCCCC
// the offset (offsetDigits cells), the separator, a blank, the hex digits two a byte with a blank after
// every group of bytesPerColumn bytes, and one character a byte. A row too wide for its widget (offsets of
// nine or ten decimal digits) drops the blank after the separator, then the one before the characters,
// then the blanks between the groups (FitWidth). Pixels: x = margin + cell × charWidth
// (charWidth may be fractional: a hinted font's advance is), y = topMargin + rows × rowHeight with the rows
// counted from the first row shown, since 2 GiB / 16 bytes × 16 px does not fit an int.
//
// Units: offsets and rows are 64-bit counts; columns and cells are small ints; pixels are int (y) and
// double (x).

#include <cstdint>

namespace tessevo {

struct HexHit {
    std::int64_t offset = 0;   // the byte under the point (0 when there is no data)
    int nibble = 0;            // 0: high digit, 1: low digit (hex column)
    bool character = false;    // in the character column
};

class HexLayout {
public:
    int bytesPerLine = 16;
    int bytesPerColumn = 2;
    int offsetDigits = 8;
    int separatorCells = 1;
    int separatorBlankCells = 1;   // the blank after the separator
    int groupGapCells = 1;         // the blank after every group of bytes but the last
    int charGapCells = 1;          // the blank between the last hex digit and the characters
    double charWidth = 10;
    int rowHeight = 16;
    int margin = 3;          // pixels left of the offsets (and right of the characters)
    // Pixels above the first row: one, clear of the widget's focus frame, so that the 32 rows of 18 px
    // of a 512-byte page fill a 577 px editor whole.
    int topMargin = 1;

    // ---- Rows and columns ----
    std::int64_t RowCount(std::int64_t size) const;            // rows holding size bytes (0 for none)
    std::int64_t RowOf(std::int64_t offset) const { return offset / bytesPerLine; }
    int ColumnOf(std::int64_t offset) const { return int(offset % bytesPerLine); }
    std::int64_t RowStart(std::int64_t row) const { return row * bytesPerLine; }

    // ---- Rows on screen ----
    int RowsPerPage(int height) const;          // whole rows that fit (at least 1)
    int VisibleRows(int height) const;          // rows that show, the cut last one included
    // The highest first row: the last row stands at the bottom of a full page.
    std::int64_t MaxTopRow(std::int64_t size, int height) const;
    // The first row that shows row with as little scrolling from topRow as can be.
    std::int64_t TopRowShowing(std::int64_t row, std::int64_t topRow, int height) const;
    // topRow brought into 0 .. MaxTopRow.
    std::int64_t ClampTopRow(std::int64_t topRow, std::int64_t size, int height) const;
    // The top pixel of row, painted with firstRow as the first row (rows before it come out negative).
    int RowY(std::int64_t row, std::int64_t firstRow) const;

    // ---- Cells of a row ----
    int GroupCount() const { return (bytesPerLine + bytesPerColumn - 1) / bytesPerColumn; }
    int HexStartCell() const { return offsetDigits + separatorCells + separatorBlankCells; }
    int HexCell(int column, int nibble) const;  // the cell of that digit of the byte in column
    int HexEndCell() const;                     // one past the last hex digit
    int CharStartCell() const { return HexEndCell() + charGapCells; }
    int CharCell(int column) const { return CharStartCell() + column; }
    int RowCells() const { return CharStartCell() + bytesPerLine; }
    // The group of a byte column, counted from 0 (the groups alternate their colour).
    int GroupOf(int column) const { return column / bytesPerColumn; }

    // ---- Pixels ----
    double CellX(int cell) const { return margin + cell * charWidth; }
    double HexDigitX(int column, int nibble) const { return CellX(HexCell(column, nibble)); }
    double CharX(int column) const { return CellX(CharCell(column)); }
    int Width() const;                          // the whole row with a margin on either side
    // Puts the three blanks back, then drops them one kind after another (the separator's, the one before
    // the characters, those between the groups) while the row is wider than width pixels. true when the
    // row fits.
    bool FitWidth(int width);

    // ---- Hit test ----
    // The byte, digit and column under (x, y) with firstRow shown first; a point off the data goes to the
    // nearest byte (left of the digits: the row's first byte; past the last byte: the last byte).
    HexHit HitTest(double x, int y, std::int64_t firstRow, std::int64_t size) const;
};

}  // namespace tessevo
