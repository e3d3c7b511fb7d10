#include "platform/MapView.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tessevo {

namespace {

const QColor kGridBackground(64, 64, 64);   // the lines between cells, and the cells past the range

}  // namespace

TMapView::TMapView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &TMapView::Tick);
}

// ---- What it shows ----

void TMapView::SetMap(const RescueMap& map, std::int64_t from, std::int64_t to)
{
    still_ = map;
    ShowMap(nullptr, from, to);
}

void TMapView::Follow(const RescueMap* map, std::int64_t from, std::int64_t to)
{
    if (!map) {
        EndFollow();
        return;
    }
    ShowMap(map, from, to);
}

void TMapView::SetReadingAt(std::int64_t position)
{
    if (followed_)   // a still map is read by nobody
        reading_ = position;
}

void TMapView::EndFollow()
{
    if (!followed_)
        return;
    still_ = *followed_;
    ShowMap(nullptr, from_, to_);
}

void TMapView::ShowMap(const RescueMap* followed, std::int64_t from, std::int64_t to)
{
    followed_ = followed;
    from_ = from;
    to_ = to;
    reading_ = -1;
    UpdateTimer();
    Compute();
}

QColor TMapView::StatusColour(AreaStatus status)
{
    switch (status) {
    case AreaStatus::Rescued: return {52, 178, 60};
    case AreaStatus::NotTried: return {150, 150, 150};
    case AreaStatus::NotTrimmed: return {236, 196, 24};
    case AreaStatus::NotScraped: return {48, 92, 224};
    case AreaStatus::BadSector: return {214, 38, 30};
    }
    return kGridBackground;
}

QColor TMapView::ReadingColour() { return {120, 236, 255}; }

QColor TMapView::CellColour(int cell) const
{
    if (cell < 0 || cell >= grid_.Cells())
        return kGridBackground;
    if (cell == ReadingCell())
        return ReadingColour();
    return StatusColour(CellStatus(cell));
}

// ---- The timer and the computation ----

TMapView::Look TMapView::LookNow() const
{
    Look look;
    const RescueMap& map = Map();
    look.map = followed_;
    look.extent = map.Extent();
    look.areas = map.AreaCount();
    for (AreaStatus status : kAllStatuses)
        look.totals[std::size_t(Badness(status))] = map.Total(status);
    look.from = from_;
    look.to = to_;
    look.reading = reading_;
    look.cellCount = Columns() * Rows();
    return look;
}

void TMapView::UpdateTimer()
{
    if (!followed_ || !isVisible()) {
        tick_.stop();
        return;
    }
    // The display's rate, held between 30 and 60 a second.
    const qreal rate = screen() ? screen()->refreshRate() : 60.0;
    const int interval = int(std::lround(1000.0 / std::clamp<qreal>(rate, 30.0, 60.0)));
    if (!tick_.isActive() || tick_.interval() != interval)
        tick_.start(interval);
}

void TMapView::Tick()
{
    // The cells of a map of 1000 areas take 0.07 ms to compute here, of 100 000 areas 1 ms, of a million
    // 12 ms (the worst layout: every cell holding hundreds of areas). So that such a map does not take
    // the rescue's time, the view leaves nine times a computation's cost before the next one: at most a
    // tenth of the time goes to the picture, and a usual map is still shown at every tick.
    if (sinceComputed_.isValid() && sinceComputed_.nsecsElapsed() < 9 * computeCost_)
        return;
    if (dirty_ || !(LookNow() == computedFrom_))
        Compute();
}

void TMapView::Compute()
{
    QElapsedTimer cost;
    cost.start();
    const RescueMap& map = Map();
    const std::int64_t to = to_ > from_ ? to_ : map.Extent();
    grid_ = MapGrid(from_, to, Columns() * Rows());
    cells_ = WorstStatuses(map, grid_);
    for (AreaStatus status : kAllStatuses)
        bytes_[std::size_t(Badness(status))] = BytesOfStatus(map, status, grid_.From(), grid_.To());
    shownReading_ = reading_;
    computedFrom_ = LookNow();
    dirty_ = false;
    ++computations_;
    computeCost_ = cost.nsecsElapsed();
    sinceComputed_.start();
    if (hovered_ >= grid_.Cells())
        hovered_ = -1;
    const QString text = CellText(map, grid_, hovered_);
    if (text != hoverText_) {
        hoverText_ = text;
        emit HoverChanged(hoverText_);
    }
    update();
    emit Changed();
}

// ---- The cells on screen ----

int TMapView::Columns() const { return std::max(0, (width() - 1) / kCellPitch); }
int TMapView::Rows() const { return std::max(0, (height() - 1) / kCellPitch); }

int TMapView::CellAt(QPoint point) const
{
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / kCellPitch, row = point.y() / kCellPitch;
    if (column >= Columns() || row >= Rows())
        return -1;
    const int cell = row * Columns() + column;
    return cell < grid_.Cells() ? cell : -1;
}

QRect TMapView::CellRect(int cell) const
{
    const int columns = std::max(Columns(), 1);
    return {1 + cell % columns * kCellPitch, 1 + cell / columns * kCellPitch, kCellPitch - 1, kCellPitch - 1};
}

void TMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGridBackground);
    const int count = std::min<int>(grid_.Cells(), Columns() * Rows());
    for (int cell = 0; cell < count; ++cell)
        painter.fillRect(CellRect(cell), CellColour(cell));
    // The hovered cell framed in the lines around it.
    if (hovered_ >= 0 && hovered_ < count) {
        painter.setPen(Qt::white);
        painter.drawRect(CellRect(hovered_).adjusted(-1, -1, 0, 0));
    }
}

void TMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Compute();
}

void TMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateTimer();
    Tick();   // what changed while it was hidden
}

void TMapView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    UpdateTimer();
}

// ---- The mouse ----

void TMapView::SetHovered(int cell)
{
    if (cell == hovered_)
        return;   // its line follows the map in Compute()
    hovered_ = cell;
    update();
    const QString text = CellText(Map(), grid_, cell);
    if (text == hoverText_)
        return;
    hoverText_ = text;
    emit HoverChanged(hoverText_);
}

void TMapView::mouseMoveEvent(QMouseEvent* event)
{
    SetHovered(CellAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TMapView::leaveEvent(QEvent* event)
{
    SetHovered(-1);
    QWidget::leaveEvent(event);
}

bool TMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = CellAt(help->pos());
        if (cell < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), CellText(Map(), grid_, cell), this, CellRect(cell));
        return true;
    }
    return QWidget::event(event);
}

}  // namespace tessevo
