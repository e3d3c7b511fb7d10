#include "platform/ProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

namespace tessevo {

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Show();
}

void TProgressBar::SetMax(int max)
{
    max_ = std::max(0, max);
    position_ = std::clamp(position_, 0, max_);
    Show();
}

void TProgressBar::SetPosition(int position)
{
    position = std::clamp(position, 0, max_);
    if (position == position_)
        return;
    position_ = position;
    Show();
}

void TProgressBar::Show()
{
    setRange(0, max_);
    setValue(position_);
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
