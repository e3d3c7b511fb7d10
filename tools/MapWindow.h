#pragma once
// The window captioned "Map": the picture of a rescue's map (platform/MapView.h) with the share of each
// status in words beside it and the byte range of the cell under the mouse below it. It shows the map of
// a copy or a retry as it goes (the live feed below), or a map file in GNU ddrescue's format opened from
// its menu ("Open map"), ddrescue's own maps included. Not modal; closing it only hides it.

#include "core/RescueMap.h"
#include "platform/FileDialogs.h"
#include "platform/ToolWindow.h"

#include <array>
#include <cstdint>

class QAction;
class QFrame;
class QLabel;
class QMenuBar;

namespace tessevo {

class TMapView;

class TMapWindow : public ToolWindow {
    Q_OBJECT
public:
    explicit TMapWindow(QWidget* parent = nullptr);

    TMapView* MapView1;   // the grid of cells
    QLabel* Label1;       // what is shown: the map's file or the rescue under way, the range, a cell's size
    // The legend, one line a status from the worst, then the position being read: a swatch of the
    // cells' colour and the words ("Sauvés : 99,2 % (254,1 Mio)").
    std::array<QFrame*, 6> Shapes;
    std::array<QLabel*, 6> Legends;
    QLabel* Label2;       // the cell under the mouse
    QMenuBar* MainMenu1;
    QAction* Openmap1;    // "Open map"
    TOpenDialog OpenDialog2;   // the map files' own dialog: the commands' source stays as it was chosen

    // ---- The live feed (a copy or a retry under way) ----
    // The window shows *map, source positions from .. to - 1, as it changes: it looks at the map at the
    // display's rate while on screen and repaints only when it changed, so the caller changes its map
    // and calls ShowReading() at every block at the cost of a store. *map stays alive until EndRescue()
    // or the next FollowRescue(). Shown or not, the window follows; "Map" of the Extract window shows it.
    void FollowRescue(const RescueMap* map, std::int64_t from, std::int64_t to);
    // The position being read now (-1: none).
    void ShowReading(std::int64_t position);
    // The rescue ended: the window keeps the map as it is now.
    void EndRescue();

    // ---- A map file ----
    // Reads the map file at name and shows the whole of it; a file that is not a map, or cannot be read,
    // is named in the plain message box with the reason, and the window keeps what it showed.
    bool OpenMapFile(const QString& name);
    // The map file shown; empty while a rescue's map (or none) is.
    QString ShownFile() const { return shownName_; }

public slots:
    void Openmap1Click();

private:
    void ShowLegend();
    QString shownName_;   // the map file shown; empty for a rescue under way or none
};

}  // namespace tessevo
