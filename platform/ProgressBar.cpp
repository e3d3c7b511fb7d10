/*
 * Shows 64-bit amounts on Qt's int-ranged bar by shifting maximum and position right by the same
 * number of bits, and paints a maximum of zero as an empty bar.
 */
#include "platform/ProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>
#include <limits>

namespace tessevo {

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Show();
}

void TProgressBar::SetMax(qint64 max)
{
    max_ = std::max<qint64>(0, max);
    // A lowered maximum pulls the position down with it.
    position_ = std::clamp<qint64>(position_, 0, max_);
    shift_ = 0;
    // A maximum of 2^32 takes a shift of 2, giving 2^30, because 2^31 is still one above the int
    // limit.
    while ((max_ >> shift_) > std::numeric_limits<int>::max())
        ++shift_;
    Show();
}

void TProgressBar::SetPosition(qint64 position)
{
    position = std::clamp<qint64>(position, 0, max_);
    if (position == position_)
        return;
    position_ = position;
    Show();
}

void TProgressBar::Show()
{
    setRange(0, int(max_ >> shift_));
    setValue(int(position_ >> shift_));
}

void TProgressBar::paintEvent(QPaintEvent* event)
{
    if (max_ != 0) {
        QProgressBar::paintEvent(event);
        return;
    }
    // Qt draws a range of 0 .. 0 as busy; this one is merely empty.
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.maximum = 1;
    option.progress = 0;
    painter.drawControl(QStyle::CE_ProgressBar, option);
}

}  // namespace tessevo
