#pragma once
// The picture of a rescue map as numbers, without a widget: a range of source positions cut into cells
// of one size, the worst status among each cell's bytes, the bytes of each status in the range, and the
// words the map's window writes about them.
//
// Cost: the statuses of a whole grid take one lookup per cell plus one step per area inside the cells
// that hold more than one, never a walk over the whole map; the bytes of a status in a range take one
// step per area inside a small range, or outside a large one (none when the range is the whole map).

#include "core/RescueMap.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tessevo {

// ---- The cells ----
// The range from .. to - 1 cut into cells of CellBytes() bytes from `from` on; the last may be shorter.
// CellBytes() is the range over the cell count, rounded up, and to whole 512-byte sectors when it is
// more than half of one, so a cell of a disk holds whole sectors; a range smaller than the cell count gets one
// byte a cell and uses fewer cells.
class MapGrid {
public:
    MapGrid() = default;   // no cells
    // An empty range (to <= from) or no cells gives no cells.
    MapGrid(std::int64_t from, std::int64_t to, int cellCount);

    std::int64_t From() const { return from_; }
    std::int64_t To() const { return to_; }
    std::int64_t CellBytes() const { return cellBytes_; }
    int Cells() const { return cells_; }   // the cells the range uses

    // The first position of cell i, and the one past its last (0 <= i < Cells()).
    std::int64_t CellStart(int i) const { return from_ + std::int64_t(i) * cellBytes_; }
    std::int64_t CellEnd(int i) const;
    // The cell that holds pos, or -1 outside the range.
    int CellOf(std::int64_t pos) const;

    bool operator==(const MapGrid&) const = default;

private:
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
    std::int64_t cellBytes_ = 0;
    int cells_ = 0;
};

// ---- Statuses ----
// How bad a status is, from rescued (0) up to a bad sector (4): a cell shows the worst of its bytes.
int Badness(AreaStatus status);
// The worst status among the map's bytes from .. to - 1 (to > from); positions past the map's end count
// as not tried.
AreaStatus WorstStatusIn(const RescueMap& map, std::int64_t from, std::int64_t to);
// The worst status of every cell of the grid, in order.
std::vector<AreaStatus> WorstStatuses(const RescueMap& map, const MapGrid& grid);
// The bytes from .. to - 1 of that status; positions past the map's end count as not tried.
std::int64_t BytesOfStatus(const RescueMap& map, AreaStatus status, std::int64_t from, std::int64_t to);

// ---- Words ----
// A status as the legend names it ("Sauvés", "Illisibles", "Pas essayés", "Non rognés", "Non grattés").
QString StatusCaption(AreaStatus status);
// A size in binary units, one decimal with a comma: "512 octets", "1 octet", "254,1 Mio", "2,0 Gio".
QString SizeText(std::int64_t bytes);
// part's share of whole: "99,2 %", "0 %" and "100 %" only when exact, "< 0,1 %" and "> 99,9 %" for a
// share that one decimal would round to none or all.
QString ShareText(std::int64_t part, std::int64_t whole);
// A position as the program writes it in hexadecimal: "$" and upper-case digits ("$1A2B000").
QString HexPosition(std::int64_t pos);
// The legend's line of a status: "Sauvés : 99,2 % (254,1 Mio)".
QString LegendText(AreaStatus status, std::int64_t bytes, std::int64_t rangeBytes);
// What a cell holds, for the line under the mouse: its bytes in decimal and hexadecimal, and the bytes of
// each status in it ("Octets 0 à 104959 ($0 à $199FF) : sauvés 102,0 Kio, illisibles 512 octets").
QString CellText(const RescueMap& map, const MapGrid& grid, int cell);

}  // namespace tessevo
