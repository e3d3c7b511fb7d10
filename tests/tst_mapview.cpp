// The picture of a rescue map: the cells and their statuses, the legend's words, the line of the cell
// under the mouse, the live feed (repainted only when the map changed, never while hidden), map files
// opened from the window's menu (Tessevo's, ddrescue's, files that are no maps), and the Extract
// window's "Map" item.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Startup.h"
#include "core/RescueMapFile.h"
#include "platform/FileDialogs.h"
#include "platform/MapCells.h"
#include "platform/MapView.h"
#include "platform/QtDialogServices.h"
#include "tools/Extract.h"
#include "tools/Form3.h"
#include "tools/MapWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// A map of that extent, rescued but for the areas given as "pos size status" triples.
RescueMap MapOf(std::int64_t extent, const std::vector<MapArea>& areas = {})
{
    // The map starts out rescued from end to end and the areas are laid over it in the order
    // given, so where two overlap the later one wins.
    RescueMap map(extent, AreaStatus::Rescued);
    for (const MapArea& area : areas)
        map.Set(area.pos, area.size, area.status);
    return map;
}

// The statuses of the view's cells as a map's text writes them ("+-++").
QString CellsText(const TMapView& view)
{
    QString text;
    // An AreaStatus has as its value the character that map files use for it, so a cast is all the
    // translation needed. The tests cast back the same way to find a character's colour.
    for (int cell = 0; cell < view.Grid().Cells(); ++cell)
        text += QChar::fromLatin1(char(view.CellStatus(cell)));
    return text;
}

// A view of columns x rows cells.
void SizeForCells(TMapView& view, int columns, int rows)
{
    // The extra pixel makes room for the grid's last line: the cells bring their own line above
    // and to the left, and the right and bottom edges need one more.
    view.resize(columns * TMapView::kCellPitch + 1, rows * TMapView::kCellPitch + 1);
}

// Moves the mouse over a widget as a person does: a move event at that point.
void MoveMouse(QWidget* widget, QPoint point)
{
    // No button is held, as in a plain hover. sendEvent() delivers the event at once, so the
    // labels can be read right after the call, and the point may even lie outside the widget,
    // where a real mouse would not produce such an event.
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

QByteArray TessevoMapText(const RescueMap& map, std::int64_t start, std::int64_t end)
{
    // The braces hold the rescue's state: current position, phase and pass, here finished at the
    // range's end in pass 1. The names in the heading are fixed, because the tests look at the
    // areas and the range and not at them.
    MapContent content{map, {end, MapPhase::Finished, 1}};
    MapHeading heading;
    heading.source = QStringLiteral("/dev/sdz");
    heading.destination = QStringLiteral("/tmp/rescued.img");
    heading.mapName = QStringLiteral("/tmp/rescued.img.map");
    heading.start = start;
    heading.end = end;
    return MapText(content, heading);
}

constexpr qint64 kMiB = qint64(1) << 20;

}  // namespace

// Lets a list of areas travel through QVariant, which is how Qt Test stores the columns of a data
// table. The macro has to stand outside any namespace and before the first use of the type as a
// column.
Q_DECLARE_METATYPE(std::vector<MapArea>)

class tst_MapView : public QObject {
    Q_OBJECT
    AppFixture app;

    // Asked of Form3 at each call and not kept in a member, since Form3 exists only after init()
    // has run.
    TMapWindow& Window() { return *Form3->MapWindow(); }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- The cells ----
    void grid_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("cellCount");
        QTest::addColumn<qint64>("cellBytes");
        QTest::addColumn<int>("cells");
        QTest::addColumn<qint64>("lastCellEnd");
        QTest::newRow("whole sectors") << qint64(0) << qint64(8 * 4096) << 8 << qint64(4096) << 8 << qint64(8 * 4096);
        // 1000000 / 2080 is 480.8, so a cell needs 481 bytes, and that is rounded up to a whole
        // sector of 512. With the larger cells 1954 are enough (1953 x 512 = 999936), and the last
        // one ends at 1000000, not at its full size.
        QTest::newRow("rounded up to a sector") << qint64(0) << qint64(1000000) << 2080 << qint64(512) << 1954
                                                << qint64(1000000);
        // The range holds 415993 bytes, which makes 200 per cell after rounding up. That is under
        // half a sector and is left as it is: 512 would fill fewer than half of the cells. The
        // last cell is 7 bytes short.
        QTest::newRow("less than half a sector") << qint64(100) << qint64(100 + 2080 * 200 - 7) << 2080 << qint64(200)
                                                 << 2080 << qint64(100 + 2080 * 200 - 7);
        // A cell holds at least one byte, so five bytes fill five cells and the other three stay
        // without a position.
        QTest::newRow("range smaller than the cells") << qint64(10) << qint64(15) << 8 << qint64(1) << 5 << qint64(15);
        QTest::newRow("one byte") << qint64(7) << qint64(8) << 2080 << qint64(1) << 1 << qint64(8);
        // An empty range and a view without cells both give zero cells of zero bytes, so no
        // division by zero may happen on the way there.
        QTest::newRow("empty range") << qint64(7) << qint64(7) << 2080 << qint64(0) << 0 << qint64(0);
        QTest::newRow("no cells") << qint64(0) << qint64(100) << 0 << qint64(0) << 0 << qint64(0);
        // A disk as large as positions go: no cell boundary passes what 64 bits hold.
        QTest::newRow("the largest range") << qint64(0) << std::numeric_limits<qint64>::max() << 3
                                           << qint64(3074457345618258944) << 3 << std::numeric_limits<qint64>::max();
    }
    void grid()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, cellCount);
        QFETCH(qint64, cellBytes);
        QFETCH(int, cells);
        QFETCH(qint64, lastCellEnd);
        const MapGrid grid(from, to, cellCount);
        QCOMPARE(grid.CellBytes(), cellBytes);
        QCOMPARE(grid.Cells(), cells);
        QVERIFY(grid.Cells() <= std::max(cellCount, 0));
        // Without cells there is no cell to ask about, and cells - 1 would be -1.
        if (cells == 0)
            return;
        // The last cell is cut at the range's end. In the largest row three cells of
        // 3074457345618258944 bytes would end at 9223372036854776832, which is 1025 more than a
        // signed 64-bit number holds, so the end has to be limited before the multiplication
        // overflows.
        QCOMPARE(grid.CellEnd(cells - 1), lastCellEnd);
        // The cells cover the range without a gap, and each position is found in its own cell.
        QCOMPARE(grid.CellStart(0), from);
        for (int cell = 1; cell < cells; ++cell)
            QCOMPARE(grid.CellStart(cell), grid.CellEnd(cell - 1));
        QCOMPARE(grid.CellOf(from), 0);
        QCOMPARE(grid.CellOf(to - 1), cells - 1);
        // Positions just outside the range give -1. The end is exclusive: "to - 1" is the last
        // position that has a cell, and "to" already has none.
        QCOMPARE(grid.CellOf(from - 1), -1);
        QCOMPARE(grid.CellOf(to), -1);
        // Checks the inner boundary from its left side: the byte before the second cell's start
        // still belongs to the first. A grid of a single cell has no such boundary.
        if (cells > 1)
            QCOMPARE(grid.CellOf(grid.CellStart(1) - 1), 0);
    }

    // Most rows use 8 x 4096 bytes over 8 cells, so a position divided by 4096 is its cell: byte
    // 5000 lies in cell 1. A cell shows the worst status found in it, however small the area: one
    // bad byte among 4096 colours the whole cell. From and to both 0 stand for the whole map.
    void cellStatuses_data()
    {
        QTest::addColumn<qint64>("extent");
        QTest::addColumn<std::vector<MapArea>>("areas");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("cells");   // 8 cells at most, 4 x 2
        const qint64 k4 = 4096;
        using A = std::vector<MapArea>;
        QTest::newRow("all rescued") << 8 * k4 << A{} << qint64(0) << qint64(0) << "++++++++";
        QTest::newRow("one bad sector inside a cell")
            << 8 * k4 << A{{5000, 512, AreaStatus::BadSector}} << qint64(0) << qint64(0) << "+-++++++";
        // The bad byte is at 8191, the last of cell 1. Were a cell's end taken one byte too early
        // or too late, the "-" would be missing or would appear in cell 2.
        QTest::newRow("one bad byte at a cell's last byte")
            << 8 * k4 << A{{2 * k4 - 1, 1, AreaStatus::BadSector}} << qint64(0) << qint64(0) << "+-++++++";
        QTest::newRow("areas at the range's ends")
            << 8 * k4 << A{{0, 512, AreaStatus::BadSector}, {8 * k4 - 512, 512, AreaStatus::NotTried}} << qint64(0)
            << qint64(0) << "-++++++?";
        // The area runs from 4196 to 16483. It starts 100 bytes into cell 1 and reaches 100 bytes
        // into cell 4, which begins at 16384, so four cells show "*" although the area is only
        // three cells long.
        QTest::newRow("an area across cells")
            << 8 * k4 << A{{k4 + 100, 3 * k4, AreaStatus::NotTrimmed}} << qint64(0) << qint64(0) << "+****+++";
        // ddrescue's order from the worst: bad sector, non-scraped, non-trimmed, non-tried, rescued.
        QTest::newRow("the worst of a cell's statuses")
            << 8 * k4
            << A{{0, 100, AreaStatus::NotTried},
                 {200, 100, AreaStatus::NotTrimmed},
                 {k4, 100, AreaStatus::NotTried},
                 {k4 + 200, 100, AreaStatus::NotScraped},
                 {k4 + 400, 100, AreaStatus::NotTrimmed},
                 {2 * k4 + 10, 10, AreaStatus::NotScraped},
                 {2 * k4 + 30, 10, AreaStatus::BadSector},
                 {2 * k4 + 50, 10, AreaStatus::NotTried},
                 {3 * k4 + 1, 1, AreaStatus::NotTried}}
            << qint64(0) << qint64(0) << "*/-?++++";
        // Five bytes get one cell each, so the text has five characters while the view has room
        // for eight. The three cells left over must be drawn as no status.
        QTest::newRow("range smaller than the cell count")
            << qint64(5) << A{{1, 1, AreaStatus::BadSector}, {3, 2, AreaStatus::NotTried}} << qint64(0) << qint64(0)
            << "+-+??";
        // An extraction from byte 10000: the positions before it are not tried and not shown.
        QTest::newRow("a range inside the map")
            << 10000 + 8 * k4 << A{{0, 10000, AreaStatus::NotTried}, {10000 + 7 * k4, 1, AreaStatus::BadSector}}
            << qint64(10000) << qint64(10000 + 8 * k4) << "+++++++-";
        // A live rescue whose map does not reach the range's end yet: the rest is not tried.
        QTest::newRow("a map shorter than the range")
            << 5 * k4 + 1 << A{} << qint64(0) << qint64(8 * k4) << "+++++???";
    }
    void cellStatuses()
    {
        QFETCH(qint64, extent);
        QFETCH(std::vector<MapArea>, areas);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, cells);
        TMapView view;
        SizeForCells(view, 4, 2);
        // The expected texts are written for 8 cells. If the size did not produce exactly 4 x 2,
        // the rows would fail for a reason that has nothing to do with statuses.
        QCOMPARE(view.Columns() * view.Rows(), 8);
        const RescueMap map = MapOf(extent, areas);
        view.SetMap(map, from, to);
        QCOMPARE(CellsText(view), cells);
        // The colour drawn is the status's, and the cells past the range are not drawn as any status.
        for (int cell = 0; cell < 8; ++cell) {
            // Cell -1 stands for "no cell", and its colour is what cells beyond the range must
            // have. With five cells in use, the cells 5 to 7 are compared with it.
            const QColor expected = cell < cells.size() ? TMapView::StatusColour(AreaStatus(cells[cell].toLatin1()))
                                                        : view.CellColour(-1);
            QCOMPARE(view.CellColour(cell), expected);
        }
        // What is painted is what CellColour says: the middle pixel of each cell on the widget.
        const QImage picture = view.grab().toImage();
        // The centre of a cell is read because its edges border on the grid's lines. grab() paints
        // the widget into a picture without showing it, so no window has to appear.
        for (int cell = 0; cell < 8; ++cell)
            QCOMPARE(picture.pixelColor(view.CellRect(cell).center()), view.CellColour(cell));
    }

    // ---- The words ----
    void shareText_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QString>("text");
        // Exactly nothing and exactly everything are written without a decimal, which sets them
        // apart from values that were rounded.
        QTest::newRow("none") << qint64(0) << qint64(1000) << "0 %";
        QTest::newRow("all") << qint64(1000) << qint64(1000) << "100 %";
        QTest::newRow("a half") << qint64(500) << qint64(1000) << "50,0 %";
        // 625 of 10000 is 6.25 %, and the half is rounded up to 6,3. The next row, 6.24 %, goes
        // down to 6,2.
        QTest::newRow("rounded up") << qint64(625) << qint64(10000) << "6,3 %";
        QTest::newRow("rounded down") << qint64(624) << qint64(10000) << "6,2 %";
        // Plain rounding would give 0,0 % here and hide that one sector is affected. The next row
        // is the same at the other end: a disk that lacks 512 bytes must not read as fully
        // rescued.
        QTest::newRow("one sector of a terabyte") << qint64(512) << (qint64(1) << 40) << "< 0,1 %";
        QTest::newRow("all but one sector") << (qint64(1) << 40) - 512 << (qint64(1) << 40) << "> 99,9 %";
        // The part is about 3 x 10^18, so multiplying it by 100 or 1000 before the division would
        // overflow 64 bits. The row fails if the share is worked out that way.
        QTest::newRow("the largest sizes") << std::numeric_limits<qint64>::max() / 3
                                           << std::numeric_limits<qint64>::max() << "33,3 %";
        // A whole of zero gives "0 %" instead of a division by zero.
        QTest::newRow("nothing to share") << qint64(0) << qint64(0) << "0 %";
    }
    void shareText()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, whole);
        QFETCH(QString, text);
        QCOMPARE(ShareText(part, whole), text);
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0 octets";
        QTest::newRow("one") << qint64(1) << "1 octet";
        QTest::newRow("a sector") << qint64(512) << "512 octets";
        QTest::newRow("under a Kio") << qint64(1023) << "1023 octets";
        QTest::newRow("a Kio") << qint64(1024) << "1,0 Kio";
        // 1048575 bytes are 1023.999 Kio, which would round to "1024,0 Kio". The unit is therefore
        // chosen so that the rounded number stays below 1024, which gives "1,0 Mio".
        QTest::newRow("a byte short of a Mio") << kMiB - 1 << "1,0 Mio";
        QTest::newRow("254,1 Mio") << qint64(254.1 * double(kMiB)) << "254,1 Mio";
        QTest::newRow("2 Gio") << 2048 * kMiB << "2,0 Gio";
        // The largest position is one byte short of 8 x 2^60, so it rounds to 8,0 in the largest
        // unit that a 64-bit size needs.
        QTest::newRow("the largest") << std::numeric_limits<qint64>::max() << "8,0 Eio";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SizeText(bytes), text);
    }

    void legendWords_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<std::vector<MapArea>>("areas");
        QTest::addColumn<QStringList>("legend");
        QTest::addColumn<QString>("heading");
        using A = std::vector<MapArea>;
        // The bad areas, 1.5 Mio and 512 Kio, are added up to 2 of 256 Mio, or 0.78 %. For the
        // heading, 268435456 / 1920 is 139810.1, rounded up to 274 sectors or 140288 bytes, shown
        // as 137,0 Kio. Cells of that size cover the range in 1914.
        QTest::newRow("a disk of 256 Mio with 2 Mio unreadable")
            << qint64(0) << qint64(256 * kMiB) << A{{100 * kMiB, 2 * kMiB - 512 * 1024, AreaStatus::BadSector},
                                                      {200 * kMiB, 512 * 1024, AreaStatus::BadSector}}
            << QStringList{"Sauvés : 99,2 % (254,0 Mio)", "Illisibles : 0,8 % (2,0 Mio)", "Pas essayés : 0 % (0 octets)",
                           "Non rognés : 0 % (0 octets)", "Non grattés : 0 % (0 octets)", "En lecture : aucun octet"}
            << "Octets 0 à 268435455 (256,0 Mio), 1914 cases de 137,0 Kio";
        // Of an extraction from 1 Mio on, only the range counts: what lies before it is not tried, and
        // not said.
        QTest::newRow("an extraction from 1 Mio on")
            << kMiB << 3 * kMiB
            << A{{0, kMiB, AreaStatus::NotTried},
                 {kMiB, 4096, AreaStatus::NotTrimmed},
                 {kMiB + 4096, 512, AreaStatus::NotScraped},
                 {2 * kMiB, kMiB, AreaStatus::NotTried}}
            << QStringList{"Sauvés : 49,8 % (1019,5 Kio)", "Illisibles : 0 % (0 octets)",
                           "Pas essayés : 50,0 % (1,0 Mio)", "Non rognés : 0,2 % (4,0 Kio)",
                           "Non grattés : < 0,1 % (512 octets)", "En lecture : aucun octet"}
            << "Octets 1048576 à 3145727 (2,0 Mio), 1366 cases de 1,5 Kio";
        // Here the cells are single bytes, which changes the heading's wording from a size to
        // "d'un octet", and the legend has "1 octet" in the singular beside "4 octets".
        QTest::newRow("a range of five bytes")
            << qint64(0) << qint64(5) << A{{4, 1, AreaStatus::BadSector}}
            << QStringList{"Sauvés : 80,0 % (4 octets)", "Illisibles : 20,0 % (1 octet)", "Pas essayés : 0 % (0 octets)",
                           "Non rognés : 0 % (0 octets)", "Non grattés : 0 % (0 octets)", "En lecture : aucun octet"}
            << "Octets 0 à 4 (5 octets), 5 cases d'un octet";
    }
    void legendWords()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(std::vector<MapArea>, areas);
        QFETCH(QStringList, legend);
        QFETCH(QString, heading);
        const RescueMap map = MapOf(to, areas);
        TMapWindow& window = Window();
        // Following and ending at once makes the window take over the map's final state without
        // waiting for a tick. The window is handed the address of a local map, so the rescue has
        // to end before this function returns.
        window.FollowRescue(&map, from, to);
        window.EndRescue();
        QStringList shown;
        for (QLabel* label : window.Legends)
            shown << label->text();
        // The labels come in a fixed order: rescued, unreadable, not tried, not trimmed, not
        // scraped, being read. The swatches below are listed in the same order, and other tests
        // pick a legend by its index, such as 1 for unreadable and 5 for the reading position.
        QCOMPARE(shown, legend);
        QCOMPARE(window.Label1->text(), "Carte du dernier sauvetage\n" + heading);
        // Each swatch is drawn in its cells' colour.
        const QColor swatches[] = {TMapView::StatusColour(AreaStatus::Rescued), TMapView::StatusColour(AreaStatus::BadSector),
                                   TMapView::StatusColour(AreaStatus::NotTried), TMapView::StatusColour(AreaStatus::NotTrimmed),
                                   TMapView::StatusColour(AreaStatus::NotScraped), TMapView::ReadingColour()};
        // The index is shared by Shapes and the six colours above, so a new swatch needs its
        // colour added at the same place in the list.
        for (std::size_t i = 0; i < window.Shapes.size(); ++i) {
            const QImage swatch = window.Shapes[i]->grab().toImage();
            QCOMPARE(swatch.pixelColor(swatch.rect().center()), swatches[i]);
        }
    }

    // ---- The cell under the mouse ----
    void hoveredCell_data()
    {
        QTest::addColumn<qint64>("extent");
        QTest::addColumn<std::vector<MapArea>>("areas");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("text");
        using A = std::vector<MapArea>;
        // The window's 1920 cells, of 128 Kio over 240 Mio.
        const qint64 extent = 240 * kMiB;
        // Cell 1 covers 131072 to 262143, since 240 Mio over 1920 cells is 131072 bytes each. The
        // end shown is the last byte of the cell, in decimal and, after "$", in hexadecimal. A
        // cell with a single status names it without a size.
        QTest::newRow("a rescued cell") << extent << A{} << 1 << "Octets 131072 à 262143 ($20000 à $3FFFF) : sauvés";
        // With several statuses each gets its size, the worse one first: 512 bytes are bad, and
        // 131072 - 512 = 130560 bytes remain, which is 127,5 Kio.
        QTest::newRow("a cell of two statuses")
            << extent << A{{131072 + 4096, 512, AreaStatus::BadSector}} << 1
            << "Octets 131072 à 262143 ($20000 à $3FFFF) : illisibles 512 octets, sauvés 127,5 Kio";
        // 1919 x 131072 = 251527168 is where the last cell starts. Its rescued part is 131071
        // bytes and still reads "128,0 Kio" through rounding, so the one byte not tried is visible
        // from its own entry.
        QTest::newRow("the last cell")
            << extent << A{{extent - 1, 1, AreaStatus::NotTried}} << 1919
            << "Octets 251527168 à 251658239 ($EFE0000 à $EFFFFFF) : pas essayés 1 octet, sauvés 128,0 Kio";
        QTest::newRow("a cell of one byte") << qint64(100) << A{{7, 1, AreaStatus::NotScraped}} << 7
                                            << "Octet 7 ($7) : non grattés";
    }
    void hoveredCell()
    {
        QFETCH(qint64, extent);
        QFETCH(std::vector<MapArea>, areas);
        QFETCH(int, cell);
        QFETCH(QString, text);
        TMapWindow& window = Window();
        window.ShowInFront();
        // The cells' rectangles depend on the size the layout gives the view, so the window is
        // shown and exposed before a cell's position is asked for.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const RescueMap map = MapOf(extent, areas);
        window.FollowRescue(&map, 0, extent);
        window.EndRescue();
        TMapView* view = window.MapView1;
        MoveMouse(view, view->CellRect(cell).center());
        QCOMPARE(window.Label2->text(), text);
        QCOMPARE(view->HoverText(), text);
        // Resting there, the mouse gets the same words in a tooltip.
        const QPoint rest = view->CellRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, rest, view->mapToGlobal(rest));
        QApplication::sendEvent(view, &help);
        QCOMPARE(QToolTip::text(), text);
        // A tooltip is shared by the whole application. It is taken down here so that its text
        // can't be found again by the next row.
        QToolTip::hideText();
        // The lines above and left of a cell belong to it.
        MoveMouse(view, view->CellRect(cell).topLeft() - QPoint(1, 1));
        QCOMPARE(window.Label2->text(), text);
        // Off the cells, the line is empty.
        QEvent leave(QEvent::Leave);
        // A leave event carries no position, so the view itself has to forget the cell it had
        // under the mouse.
        QApplication::sendEvent(view, &leave);
        QCOMPARE(window.Label2->text(), QString());
    }

    void hoverPastTheRange()
    {
        TMapWindow& window = Window();
        const RescueMap map = MapOf(5);
        window.FollowRescue(&map, 0, 5);
        TMapView* view = window.MapView1;
        // Five bytes give the cells 0 to 4. Cell 4 is the last with a position. Cell 5 has a place
        // on the widget but no bytes, and the point further on lies 5 pixels past the right edge;
        // both must leave the line empty.
        MoveMouse(view, view->CellRect(4).center());
        QCOMPARE(window.Label2->text(), QString("Octet 4 ($4) : sauvés"));
        MoveMouse(view, view->CellRect(5).center());
        QCOMPARE(window.Label2->text(), QString());
        MoveMouse(view, QPoint(view->width() + 5, 3));
        QCOMPARE(window.Label2->text(), QString());
        // The map is local to this test and the window follows it by address, so the rescue is
        // ended before the map goes away.
        window.EndRescue();
    }

    // ---- The live feed ----
    void liveFeedFollowsTheMap()
    {
        TMapWindow& window = Window();
        window.ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TMapView* view = window.MapView1;
        QCOMPARE(view->Columns() * view->Rows(), 1920);
        const std::int64_t range = 1920 * 4096;   // a cell of 4 Kio
        // Held by pointer so that it can be destroyed before the window: the end of the test
        // checks that the window no longer needs it.
        auto map = std::make_unique<RescueMap>(range, AreaStatus::NotTried);
        window.FollowRescue(map.get(), 0, range);
        QVERIFY(view->Following());
        QCOMPARE(window.Label1->text().section('\n', 0, 0), QString("Sauvetage en cours"));
        // Following shows the map at once: this status is read without letting a single event run.
        QCOMPARE(view->CellStatus(0), AreaStatus::NotTried);

        // A rescue's blocks change the map many times between two ticks: the cells are computed once.
        const int before = view->Computations();
        // 100 cells of 8 sectors make 800 changes. No events run inside the loop, so no tick can
        // come between them. The last position given is 99 x 4096 + 3584 + 512 = 409600, the first
        // byte of cell 100.
        for (std::int64_t pos = 0; pos < 100 * 4096; pos += 512) {
            map->Set(pos, 512, AreaStatus::Rescued);
            window.ShowReading(pos + 512);
        }
        map->Set(50 * 4096 + 512, 512, AreaStatus::BadSector);
        QCOMPARE(view->Computations(), before);   // nothing is read or painted at a block
        // WaitUntil lets the events run, so a tick can now come. The comparison after it demands
        // exactly one computation for the 800 sectors and the bad one together.
        QVERIFY(WaitUntil([&] { return view->Computations() > before; }));
        QCOMPARE(view->Computations(), before + 1);
        QCOMPARE(view->CellStatus(0), AreaStatus::Rescued);
        QCOMPARE(view->CellStatus(50), AreaStatus::BadSector);
        QCOMPARE(view->CellStatus(99), AreaStatus::Rescued);
        QCOMPARE(view->ReadingCell(), 100);
        // The cell being read gets the reading colour over that of its status; it is still not
        // tried underneath. In this way the position stays visible on an area of one colour.
        QCOMPARE(view->CellColour(100), TMapView::ReadingColour());
        QCOMPARE(view->CellStatus(101), AreaStatus::NotTried);
        QCOMPARE(window.Legends[5]->text(), QString("En lecture : octet 409600 ($64000)"));
        QCOMPARE(window.Legends[1]->text(), QString("Illisibles : < 0,1 % (512 octets)"));

        // Ticks that find nothing changed compute nothing.
        const int settled = view->Computations();
        QTest::qWait(150);
        QCOMPARE(view->Computations(), settled);

        // The position alone moves the reading cell.
        window.ShowReading(300 * 4096);
        // 300 x 4096 divided by the cell size is 300. The map hasn't changed, yet the tick that
        // moves the reading cell counts as one computation, which the next line expects.
        QVERIFY(WaitUntil([&] { return view->ReadingCell() == 300; }));
        QCOMPARE(view->Computations(), settled + 1);

        // A change the totals and the area count do not show (a bad sector moved) is shown on Refresh().
        map->Set(50 * 4096 + 512, 512, AreaStatus::Rescued);
        map->Set(60 * 4096 + 512, 512, AreaStatus::BadSector);
        view->Refresh();
        // The first bad sector is now rescued and another is bad, so the bad total remains 512
        // bytes. Refresh() is what makes the next look at the map take place, and its result is
        // waited for here, not expected at once.
        QVERIFY(WaitUntil([&] { return view->CellStatus(60) == AreaStatus::BadSector; }));
        QCOMPARE(view->CellStatus(50), AreaStatus::Rescued);

        // Hidden, the window looks at nothing; shown again, it shows the map as it is.
        window.hide();
        const int hidden = view->Computations();
        // This changes the cells from 102 on, which were still not tried. Cell 1000 can turn
        // rescued below only if the window reads the map again after it is shown.
        map->Set(0, range, AreaStatus::Rescued);
        QTest::qWait(150);
        QCOMPARE(view->Computations(), hidden);
        window.ShowInFront();
        QVERIFY(WaitUntil([&] { return view->CellStatus(1000) == AreaStatus::Rescued; }));

        // The rescue ends: the window keeps the map as it was, also once the rescue's map is gone.
        window.ShowReading(7);
        // Position 7 lies in cell 0, so the reading cell may also move backwards. The rescue is
        // then ended with a position still on display, which EndRescue() has to clear.
        QVERIFY(WaitUntil([&] { return view->ReadingCell() == 0; }));
        // The order matters: the window must let go of the map before reset() destroys it. From
        // here on it can show only what it has kept for itself.
        window.EndRescue();
        map.reset();
        QVERIFY(!view->Following());
        QCOMPARE(view->ReadingCell(), -1);
        QCOMPARE(window.Legends[0]->text(), QString("Sauvés : 100 % (7,5 Mio)"));
        QCOMPARE(window.Legends[5]->text(), QString("En lecture : aucun octet"));
        QCOMPARE(window.Label1->text().section('\n', 0, 0), QString("Carte du dernier sauvetage"));
        QTest::qWait(100);   // ticks after the end would read the map that is gone
        QCOMPARE(view->CellStatus(0), AreaStatus::Rescued);
        window.ShowReading(0);   // a late position of the ended rescue is not shown
        QTest::qWait(50);
        QCOMPARE(view->ReadingCell(), -1);
    }

    // ---- Map files ----
    void opensATessevoMap()
    {
        // The map covers 1052672 bytes. Divided by 1920 that is 549 after rounding up, and so 1024
        // per cell: 1028 cells in all, 4 of them not tried, and the bad 1024 bytes fill one cell
        // exactly.
        RescueMap map = MapOf(kMiB + 4096, {{0, 4096, AreaStatus::NotTried}, {4096 + 65536, 1024, AreaStatus::BadSector}});
        // The heading says that the extraction began at 4096, but the window shows the file's map
        // from byte 0. The first 4096 bytes therefore count as not tried, in the cells and in the
        // legend.
        const QString name = app.WriteFile("rescued.img.map", TessevoMapText(map, 4096, kMiB + 4096));
        // The answer is laid ready before the command, because trigger() asks for the file and
        // returns only after the dialog has been answered.
        app.dialogs.AnswerFile(name);
        TMapWindow& window = Window();
        window.Openmap1->trigger();
        QCOMPARE(app.dialogs.unexpected, QStringList());
        const QList<ShownBox> files = app.dialogs.OfKind(ShownBox::Kind::FileDialog);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].caption, QString("Open map file"));
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(window.ShownFile(), name);
        QCOMPARE(window.Label1->text(), "Carte : " + name + "\nOctets 0 à 1052671 (1,0 Mio), 1028 cases de 1,0 Kio");
        QCOMPARE(window.Legends[1]->text(), QString("Illisibles : 0,1 % (1,0 Kio)"));
        QCOMPARE(window.Legends[2]->text(), QString("Pas essayés : 0,4 % (4,0 Kio)"));
        TMapView* view = window.MapView1;
        // The bad area starts at 69632, which is cell 68. Before it come 4 cells not tried and 64
        // rescued, written as "+" and 63 more; after it 1028 - 69 = 959 rescued ones remain.
        QCOMPARE(CellsText(*view), "????+" + QString(63, '+') + "-" + QString(1028 - 69, '+'));
        // The dialog keeps the name for the next time.
        QCOMPARE(window.OpenDialog2.FileName, name);
    }

    void opensADdrescueMap()
    {
        const QString ddrescue = QStandardPaths::findExecutable(QStringLiteral("ddrescue"));
        // The test needs the real program to produce the file. Where it isn't on the search path,
        // the test is reported as skipped and not as failed.
        if (ddrescue.isEmpty())
            QSKIP("GNU ddrescue is not installed (Debian's gddrescue): no map of its own to open");
        // ddrescue's test mode makes the block at 256 Kio fail as a bad medium would; told neither to
        // trim nor to scrape, it leaves the whole failed block of 64 Kio non-trimmed.
        const QString source = app.WriteFile("source.bin", PatternBytes(kMiB));
        // The areas describe the medium to imitate: good up to 0x40000 (262144), then 0x400 bytes
        // bad, which are two sectors, then good again. 0x40400 + 0xBFC00 is 0x100000, exactly the
        // size of the source.
        const QString bad = app.WriteFile("bad-blocks.map", "0 +\n0x0 0x40000 +\n0x40000 0x400 -\n0x40400 0xBFC00 +\n");
        const QString mapName = app.Path("copy.bin.map");
        QProcess run;
        run.start(ddrescue, {"-q", "-n", "-N", "-H", bad, source, app.Path("copy.bin"), mapName});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        // Makes sure that the file comes from ddrescue before it is opened. On failure the message
        // shows the file's own text.
        QVERIFY2(app.ReadFile(mapName).startsWith("# Mapfile. Created by GNU ddrescue"), app.ReadFile(mapName).constData());

        app.dialogs.AnswerFile(mapName);
        TMapWindow& window = Window();
        window.Openmap1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(window.Label1->text(), "Carte : " + mapName + "\nOctets 0 à 1048575 (1,0 Mio), 1024 cases de 1,0 Kio");
        QCOMPARE(window.Legends[0]->text(), QString("Sauvés : 93,8 % (960,0 Kio)"));
        // 64 of 1024 Kio is 6.25 %, shown as 6,3, and the rescued 93.75 % is shown as 93,8. Each
        // share is rounded by itself, so the two may add up to 100,1.
        QCOMPARE(window.Legends[3]->text(), QString("Non rognés : 6,3 % (64,0 Kio)"));
        TMapView* view = window.MapView1;
        // Cells of 1 Kio make the counts equal to the sizes: 256 Kio good, 64 Kio non-trimmed, and
        // 1024 - 320 = 704 Kio good.
        QCOMPARE(CellsText(*view), QString(256, '+') + QString(64, '*') + QString(1024 - 320, '+'));

        // ddrescue's full run over the same medium: trimmed and scraped down to the two bad sectors.
        QFile::remove(mapName);
        // -n and -N are dropped, so this run trims and scrapes. The old map had to be removed
        // first, because ddrescue resumes from a map it finds under that name and would not start
        // over.
        run.start(ddrescue, {"-q", "-H", bad, source, app.Path("copy.bin"), mapName});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(window.OpenMapFile(mapName));
        QCOMPARE(window.Legends[1]->text(), QString("Illisibles : 0,1 % (1,0 Kio)"));
        // The two bad sectors, 1024 bytes at 256 Kio, fill cell 256 exactly. The other 63 cells of
        // the failed block are rescued by now.
        QCOMPARE(CellsText(*view), QString(256, '+') + "-" + QString(1024 - 257, '+'));
    }

    void badFileRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text that is no map") << "garbage"
                                             << "ligne 1 : ce n'est pas la ligne d'état d'une carte (position, état, passe)";
        QTest::newRow("areas with a gap") << "gap"
                                          << "ligne 4 : la zone ne commence pas où finit la précédente (trou ou chevauchement)";
        QTest::newRow("a folder") << "folder" << "ce n'est pas un fichier ordinaire";
        QTest::newRow("no such file") << "missing" << "Fichier introuvable";
    }
    void badFileRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TMapWindow& window = Window();
        const RescueMap good = MapOf(4096, {{0, 512, AreaStatus::BadSector}});
        const QString goodName = app.WriteFile("good.map", TessevoMapText(good, 0, 4096));
        // A good map is opened first, so that there is something to lose: the checks at the end
        // would say little about a window that had shown nothing before the refusal.
        QVERIFY(window.OpenMapFile(goodName));
        const QString before = window.Legends[1]->text();

        // For "missing" nothing is created under this name. The other kinds put a text file or a
        // folder there.
        QString name = app.Path("bad.map");
        if (kind == "garbage")
            app.WriteFile("bad.map", "Hello, this is a letter\nand not a map\n");
        else if (kind == "gap")
            app.WriteFile("bad.map", "# a map\n0 +\n0x0 0x100 +\n0x200 0x100 -\n");
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(name));
        app.dialogs.AnswerFile(name);
        window.Openmap1->trigger();
        // Comparing the whole list also proves that there was a single message. It names the file
        // and then gives the reason, with the line where there is one.
        QCOMPARE(app.dialogs.Messages(), QStringList{"La carte " + name + " n'a pas pu être lue : " + reason});
        // The window keeps what it showed.
        QCOMPARE(window.ShownFile(), goodName);
        QCOMPARE(window.Legends[1]->text(), before);
        QCOMPARE(window.MapView1->CellStatus(0), AreaStatus::BadSector);
    }

    void cancelledDialogOpensNothing()
    {
        app.dialogs.CancelFile();
        Window().Openmap1->trigger();
        QCOMPARE(app.dialogs.Messages(), QStringList());
        // No map has been opened in this test, so the window must still be in its starting state:
        // no file name and "Aucune carte" as its heading.
        QCOMPARE(Window().ShownFile(), QString());
        QCOMPARE(Window().Label1->text(), QString("Aucune carte"));
    }

    // Through the real dialogs, as a person does: the file typed into Qt's dialog, the box read from the screen.
    void badFileThroughTheRealDialogs()
    {
        QtDialogServices real;
        SetDialogs(&real);
        const QString name = app.WriteFile("notes.txt", "not a map at all\n");
        TMapWindow& window = Window();
        window.ShowInFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString caption, text;
        // The steps answer the modal windows in turn: the first types the file name, the second
        // reads the message box and presses OK. If the second window isn't a message box, caption
        // and text stay empty and the comparisons below fail.
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(name)).Then([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                caption = box->windowTitle();
                text = box->text();
            }
            ModalDriver::ClickButton(QStringLiteral("OK"))(modal);
        });
        // Started before the click because the click opens a dialog with an event loop of its own.
        // Code placed after the click might not run until that dialog is closed, which needs the
        // driver.
        driver.Start();
        QMenuBar* bar = window.MainMenu1;
        // The command sits directly on the menu bar, so the click goes to the place the bar
        // reports for it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window.Openmap1).center());
        QVERIFY(WaitUntil([&] { return driver.Done(); }));
        // The fixture's dialogs are put back before the comparisons, since a failed comparison
        // leaves the function at once. "real" is a local object, and the program must not go on
        // using it after that.
        SetDialogs(&app.dialogs);
        QCOMPARE(driver.unexpected, QStringList());
        QCOMPARE(driver.log.value(0), QString("Open map file"));
        QCOMPARE(caption, ApplicationTitle());
        QCOMPARE(text, "La carte " + name +
                           " n'a pas pu être lue : ligne 1 : ce n'est pas la ligne d'état d'une carte (position, état, passe)");
    }

    // ---- The Extract window's "Map" ----
    void extractWindowShowsTheMap()
    {
        const QList<QAction*> items = Form3->MainMenu1->actions();
        // Checked before last(), which may not be called on an empty list.
        QVERIFY(items.contains(Form3->Map1));
        QCOMPARE(items.last(), Form3->Map1);   // the rescue's commands first, then its picture
        QCOMPARE(Form3->Map1->objectName(), QString("Map1"));
        QCOMPARE(Form3->Map1->text(), QString("Map"));
        QVERIFY(!Window().isVisible());

        // Sets the destination that the map window's file dialog is to start from further down: it
        // proposes the map's name derived from this one.
        SaveDialog1->FileName = app.Path("rescued.img");
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QMenuBar* bar = Form3->MainMenu1;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(Form3->Map1).center());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        QCOMPARE(Window().windowTitle(), QString("Map"));
        QVERIFY(!Window().isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(Form3->isVisible());   // a window of its own beside the Extract window
        QVERIFY(Window().isWindow());

        // Its dialog opens on the destination's map.
        app.dialogs.CancelFile();
        // Cancelling is enough here, because the recorded box already holds the name the dialog
        // proposed. Compared with MapFileName(), the test doesn't repeat how a map's name is
        // formed.
        Window().Openmap1->trigger();
        const QList<ShownBox> files = app.dialogs.OfKind(ShownBox::Kind::FileDialog);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].text, MapFileName(app.Path("rescued.img")));

        // Closing it only hides it; "Map" brings it back.
        Window().close();
        QVERIFY(!Window().isVisible());
        Form3->Map1->trigger();
        // Window() returns the window that has just been closed, so close() must have left the
        // object alive for "Map" to show it again.
        QVERIFY(Window().isVisible());
    }
};

// As with the other test program, QTEST_MAIN sets up the application before the first slot, which
// the views need even where they are painted without being shown.
QTEST_MAIN(tst_MapView)
#include "tst_mapview.moc"
