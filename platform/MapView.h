#pragma once
// The picture of a rescue map: a range of source positions drawn as a grid of cells, each in the colour
// of the worst status among its bytes (platform/MapCells.h), the cell holding the position being read in
// a colour of its own. A cell under the mouse is framed and named by HoverText() (and its tooltip).
//
// Two ways to give it a map:
// - a still map (a map file opened): SetMap() keeps a copy and draws it;
// - a live one (a copy or a retry under way): Follow() keeps a pointer to the rescue's own map. The view
//   looks at it at each tick of a timer at the display's rate (30 to 60 a second) while it is on screen,
//   and computes and repaints the cells only when the map or the position being read changed, so the
//   rescue changes its map and calls SetReadingAt() at every block at the cost of a store. A change is
//   seen by the map's extent, area count and totals per status: every change a rescue makes moves bytes
//   from one status to another, so it changes them; Refresh() marks any other change. A map so large
//   that its cells take long to compute is looked at less often: at most a tenth of the time goes to it.
// Everything runs on the user-interface thread: the timer reads the map between two blocks.

#include "core/RescueMap.h"
#include "platform/MapCells.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace tessevo {

class TMapView : public QWidget {
    Q_OBJECT
public:
    explicit TMapView(QWidget* parent = nullptr);

    // ---- A still map ----
    // Shows a copy of map, positions from .. to - 1 (to <= from: the whole map), and stops following.
    void SetMap(const RescueMap& map, std::int64_t from = 0, std::int64_t to = 0);

    // ---- The live feed ----
    // From now on shows *map, positions from .. to - 1 (to <= from: the whole map as it grows). The
    // caller keeps *map alive until EndFollow(), the next Follow() or SetMap(). The map as it is now is
    // shown at once; later changes at the ticks.
    void Follow(const RescueMap* map, std::int64_t from, std::int64_t to);
    // The position being read now; -1: none. Only stored: the next tick shows it. Ignored unless following.
    void SetReadingAt(std::int64_t position);
    // The map changed in a way its totals do not show: the next tick computes the cells again.
    void Refresh() { dirty_ = true; }
    // The rescue is over: the view keeps a copy of the map as it is now, shows it, and no longer reads it.
    void EndFollow();
    bool Following() const { return followed_ != nullptr; }

    // ---- What it shows (as of the last computation) ----
    const RescueMap& Map() const { return followed_ ? *followed_ : still_; }
    const MapGrid& Grid() const { return grid_; }
    AreaStatus CellStatus(int cell) const { return cells_[std::size_t(cell)]; }   // 0 <= cell < Grid().Cells()
    int ReadingCell() const { return grid_.CellOf(shownReading_); }
    std::int64_t ReadingAt() const { return shownReading_; }
    // The bytes of a status in the range shown, and the range's size.
    std::int64_t Bytes(AreaStatus status) const { return bytes_[std::size_t(Badness(status))]; }
    std::int64_t RangeBytes() const { return grid_.To() - grid_.From(); }
    // The colour a cell is drawn in: of its status, or of the position being read.
    QColor CellColour(int cell) const;
    static QColor StatusColour(AreaStatus status);
    static QColor ReadingColour();
    // Times the cells were computed (each time the map or the position changed, or the size).
    int Computations() const { return computations_; }

    // ---- The cells on screen ----
    static constexpr int kCellPitch = 8;   // a cell of 7 x 7 pixels and a line of 1 between cells
    int Columns() const;
    int Rows() const;
    // The cell at a point of the widget, or -1 (outside the grid, or a cell past the range's end).
    int CellAt(QPoint point) const;
    QRect CellRect(int cell) const;
    // The hovered cell's line ("Octets 0 à 104959 ($0 à $199FF) : sauvés"), empty when none is.
    QString HoverText() const { return hoverText_; }

signals:
    // The cells were computed again (the window's legend follows).
    void Changed();
    // The hovered cell's line changed (empty: the mouse left the cells).
    void HoverChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the cells were computed from.
    struct Look {
        const RescueMap* map = nullptr;
        std::int64_t extent = -1;
        int areas = 0;
        std::array<std::int64_t, 5> totals{};
        std::int64_t from = 0, to = 0, reading = -1;
        int cellCount = 0;
        bool operator==(const Look&) const = default;
    };
    // Shows followed (the still copy when null) over from .. to, nothing read yet.
    void ShowMap(const RescueMap* followed, std::int64_t from, std::int64_t to);
    Look LookNow() const;
    void Tick();
    void Compute();
    void UpdateTimer();
    void SetHovered(int cell);

    RescueMap still_;
    const RescueMap* followed_ = nullptr;
    std::int64_t from_ = 0, to_ = 0;   // to <= from: the whole map
    std::int64_t reading_ = -1;        // as the rescue last said
    std::int64_t shownReading_ = -1;   // as the cells show it
    bool dirty_ = true;
    Look computedFrom_;
    MapGrid grid_;
    std::vector<AreaStatus> cells_;
    std::array<std::int64_t, 5> bytes_{};   // by badness
    int computations_ = 0;
    std::int64_t computeCost_ = 0;   // of the last computation, in nanoseconds
    QElapsedTimer sinceComputed_;
    int hovered_ = -1;
    QString hoverText_;
    QTimer tick_;
};

}  // namespace tessevo
