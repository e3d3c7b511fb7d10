/*
 * Builds the map picture's window and keeps its words in step with what the view draws. A live
 * rescue's map, or one read from a file, goes into the view, which holds the range, the byte
 * totals and the reading position; the window itself remembers only the shown file's name.
 * ShowLegend() rewrites the heading and legend from those two sources, both when the view emits
 * Changed and after each switch of map. Text about the cell under the mouse bypasses it, going
 * straight from the view to the bottom label.
 */
#include "tools/MapWindow.h"

#include "core/CommandBoundary.h"
#include "core/DialogServices.h"
#include "core/Numbers.h"
#include "core/RescueMapFile.h"
#include "platform/MapCells.h"
#include "platform/MapView.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>

namespace tessevo {

namespace {

// The legend's lines, in order; the last one is the position being read.
constexpr AreaStatus kLegendOrder[] = {AreaStatus::Rescued, AreaStatus::BadSector, AreaStatus::NotTried,
                                       AreaStatus::NotTrimmed, AreaStatus::NotScraped};

constexpr int kColumns = 48, kRows = 40;   // 1920 cells
constexpr int kGridLeft = 8, kGridTop = 40;
// Both sizes follow the view's cell pitch, so the legend's left edge and the window's height move
// with it; the window's width is fixed and the legend's words get what is left.
constexpr int kGridWidth = kColumns * TMapView::kCellPitch + 1, kGridHeight = kRows * TMapView::kCellPitch + 1;
constexpr int kLegendLeft = kGridLeft + kGridWidth + 12;
// The 32 pixels under the grid hold Label2: a gap of 6, its height of 20 and 6 below it.
constexpr int kClientWidth = 680, kClientHeight = kGridTop + kGridHeight + 32;

QLabel* AddLabel(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, height);
    return label;
}

}  // namespace

TMapWindow::TMapWindow(QWidget* parent) : ToolWindow(QStringLiteral("Map"), kClientWidth, kClientHeight, parent)
{
    setObjectName(QStringLiteral("MapWindow"));
    PlaceFrameAt({8, 16});

    Label1 = AddLabel(Client(), "Label1", kGridLeft, 4, kClientWidth - 2 * kGridLeft, 32);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    MapView1 = new TMapView(Client());
    MapView1->setObjectName(QStringLiteral("MapView1"));
    MapView1->setGeometry(kGridLeft, kGridTop, kGridWidth, kGridHeight);

    // Shapes has one entry more than kLegendOrder. Indexes 0 to 4 take a status colour; index 5,
    // at top 40 + 4 + 5 * 22 = 154, falls past that array and takes the reading colour.
    for (std::size_t i = 0; i < Shapes.size(); ++i) {
        const int top = kGridTop + 4 + int(i) * 22;
        Shapes[i] = new QFrame(Client());
        Shapes[i]->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        Shapes[i]->setGeometry(kLegendLeft, top + 3, 12, 12);
        Shapes[i]->setFrameShape(QFrame::Box);
        Shapes[i]->setAutoFillBackground(true);
        Shapes[i]->setBackgroundRole(QPalette::Window);   // not the window's button face
        const QColor colour = i < std::size(kLegendOrder) ? TMapView::StatusColour(kLegendOrder[i])
                                                          : TMapView::ReadingColour();
        QPalette palette = Shapes[i]->palette();
        palette.setColor(QPalette::Window, colour);
        Shapes[i]->setPalette(palette);
        // The byte array must be a named local: AddLabel receives a bare pointer into it.
        const QByteArray name = QStringLiteral("Legend%1").arg(i + 1).toLatin1();
        Legends[i] = AddLabel(Client(), name.constData(), kLegendLeft + 18, top, kClientWidth - kLegendLeft - 18 - 4, 18);
    }
    // The position being read may take a second line.
    Legends.back()->setWordWrap(true);
    Legends.back()->resize(Legends.back()->width(), 34);
    Legends.back()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = AddLabel(Client(), "Label2", kGridLeft, kGridTop + kGridHeight + 6, kClientWidth - 2 * kGridLeft, 20);

    MainMenu1 = MenuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Openmap1 = MainMenu1->addAction(QStringLiteral("Open map"));
    Openmap1->setObjectName(QStringLiteral("Openmap1"));
    connect(Openmap1, &QAction::triggered, this, Guarded(this, &TMapWindow::Openmap1Click));

    OpenDialog2.InitialDir = HomeFolder();

    connect(MapView1, &TMapView::Changed, this, &TMapWindow::ShowLegend);
    connect(MapView1, &TMapView::HoverChanged, Label2, &QLabel::setText);
    // Comes last because it writes to Label1 and every legend label, which must exist by then.
    ShowLegend();
}

// ---- The live feed ----

void TMapWindow::FollowRescue(const RescueMap* map, std::int64_t from, std::int64_t to)
{
    // Cleared so that the heading does not go back to an earlier file's name once Following()
    // turns false.
    shownName_.clear();
    MapView1->Follow(map, from, to);
    ShowLegend();
}

// The legend is not rewritten here, since this runs at every read; its words catch up at the
// view's next Changed.
void TMapWindow::ShowReading(std::int64_t position) { MapView1->SetReadingAt(position); }

void TMapWindow::EndRescue()
{
    MapView1->EndFollow();
    ShowLegend();
}

// ---- A map file ----

bool TMapWindow::OpenMapFile(const QString& name)
{
    MapContent content;
    MapReadError error;
    if (!ReadMapFile(name, content, error)) {
        // Both texts go into one arg() call, so a "%2" inside the file name is not taken for a
        // placeholder.
        Dialogs().ShowMessage(QStringLiteral("La carte %1 n'a pas pu être lue : %2").arg(name, error.Text()));
        return false;
    }
    // Set before SetMap(), so a Changed emitted from within that call would already find the new
    // name.
    shownName_ = name;
    MapView1->SetMap(content.map);
    ShowLegend();
    return true;
}

void TMapWindow::Openmap1Click()
{
    const QString name = RunDialogStep(OpenDialog2, QStringLiteral("Open map file"));
    if (!name.isEmpty())
        OpenMapFile(name);
}

// ---- The words ----

void TMapWindow::ShowLegend()
{
    // The order of the tests matters: a running rescue wins over a file name, and cells with
    // neither can only be the map a finished rescue left.
    const MapGrid& grid = MapView1->Grid();
    QString what;
    if (MapView1->Following())
        what = QStringLiteral("Sauvetage en cours");
    else if (!shownName_.isEmpty())
        what = QStringLiteral("Carte : %1").arg(shownName_);
    else if (grid.Cells() > 0)
        what = QStringLiteral("Carte du dernier sauvetage");
    else
        what = QStringLiteral("Aucune carte");
    if (grid.Cells() > 0) {
        const QString cells = grid.CellBytes() == 1 ? QStringLiteral("%1 cases d'un octet").arg(grid.Cells())
                                                    : QStringLiteral("%1 cases de %2").arg(grid.Cells()).arg(
                                                          SizeText(grid.CellBytes()));
        // To() is one past the range, hence the - 1: a range from 0 to 1000 ends at byte 999.
        what += QStringLiteral("\nOctets %1 à %2 (%3), %4")
                    .arg(DecimalText64(grid.From()), DecimalText64(grid.To() - 1), SizeText(MapView1->RangeBytes()),
                         cells);
    }
    Label1->setText(what);

    // Stops at the statuses; the sixth label is written separately below.
    for (std::size_t i = 0; i < std::size(kLegendOrder); ++i)
        Legends[i]->setText(LegendText(kLegendOrder[i], MapView1->Bytes(kLegendOrder[i]), MapView1->RangeBytes()));
    // Position 0 is a real byte, so only a negative value means that nothing is being read.
    const std::int64_t reading = MapView1->ReadingAt();
    Legends.back()->setText(reading >= 0 ? QStringLiteral("En lecture : octet %1 (%2)")
                                               .arg(DecimalText64(reading), HexPosition(reading))
                                         : QStringLiteral("En lecture : aucun octet"));
}

}  // namespace tessevo
