/*
 * Paints the bar from the geometry and state that the style reports. paintEvent fills one
 * QStyleOptionSlider, asks the style for the rectangle of a part as it is needed, and draws from
 * back to front: the track, a held page area, the two buttons with their arrows, and the thumb
 * last.
 */
#include "platform/ScrollBar.h"

#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionSlider>
#include <qdrawutil.h>

namespace tessevo {

namespace {

// A small triangle in the middle of the button, pointing the way the button moves.
void DrawArrow(QPainter& painter, const QRect& button, Qt::ArrowType arrow, const QColor& colour)
{
    // A quarter of the button's shorter side, but at least 2, so a tiny button still gets an
    // arrow. A 16 by 16 button at 0,0 gives size 4 and centre 7,7: the up arrow's base runs from
    // 3,9 to 11,9 and its tip is at 7,4.
    const int size = std::max(2, std::min(button.width(), button.height()) / 4);
    const QPoint c = button.center();
    QPolygon triangle;
    switch (arrow) {
    case Qt::UpArrow: triangle << QPoint(c.x() - size, c.y() + size / 2) << QPoint(c.x() + size, c.y() + size / 2)
                               << QPoint(c.x(), c.y() - size / 2 - 1); break;
    case Qt::DownArrow: triangle << QPoint(c.x() - size, c.y() - size / 2) << QPoint(c.x() + size, c.y() - size / 2)
                                 << QPoint(c.x(), c.y() + size / 2 + 1); break;
    case Qt::LeftArrow: triangle << QPoint(c.x() + size / 2, c.y() - size) << QPoint(c.x() + size / 2, c.y() + size)
                                 << QPoint(c.x() - size / 2 - 1, c.y()); break;
    default: triangle << QPoint(c.x() - size / 2, c.y() - size) << QPoint(c.x() - size / 2, c.y() + size)
                      << QPoint(c.x() + size / 2 + 1, c.y()); break;
    }
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
}

}  // namespace

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);   // every pixel is painted below
}

void TScrollBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    auto part = [&](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    // Both tests are needed: a part is also active while the mouse merely hovers over it, and the
    // sunken state alone does not say which part is held.
    auto pressed = [&](QStyle::SubControl control) {
        return (option.activeSubControls & control) && (option.state & QStyle::State_Sunken);
    };
    const QPalette& colours = palette();
    // With maximum equal to minimum there is nothing to scroll, so even an enabled widget gets
    // arrows in the disabled colour and no thumb.
    const bool enabled = isEnabled() && maximum() > minimum();
    const QColor arrowColour = colours.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const bool vertical = orientation() == Qt::Vertical;

    QPainter painter(this);
    // Must cover the whole widget: with the opaque attribute set, Qt does not clear the background
    // first.
    painter.fillRect(rect(), colours.color(QPalette::Midlight));   // the track
    for (const QStyle::SubControl page : {QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage})
        if (pressed(page))
            painter.fillRect(part(page), colours.color(QPalette::Dark));
    const QRect subLine = part(QStyle::SC_ScrollBarSubLine);
    const QRect addLine = part(QStyle::SC_ScrollBarAddLine);
    qDrawWinButton(&painter, subLine, colours, pressed(QStyle::SC_ScrollBarSubLine), &colours.brush(QPalette::Button));
    qDrawWinButton(&painter, addLine, colours, pressed(QStyle::SC_ScrollBarAddLine), &colours.brush(QPalette::Button));
    DrawArrow(painter, subLine, vertical ? Qt::UpArrow : Qt::LeftArrow, arrowColour);
    DrawArrow(painter, addLine, vertical ? Qt::DownArrow : Qt::RightArrow, arrowColour);
    if (enabled)
        qDrawWinButton(&painter, part(QStyle::SC_ScrollBarSlider), colours, false, &colours.brush(QPalette::Button));
}

}  // namespace tessevo
