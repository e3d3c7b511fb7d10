/*
 * Stacks two auto-repeating arrow buttons whose clicks both go through Step, the one place that
 * emits Click; SetPosition and SetRange change the position silently.
 */
#include "platform/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessevo {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(Button::Up); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(Button::Down); });
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void TUpDown::SetRange(int min, int max)
{
    min_ = min;
    // std::clamp needs min_ <= max_, so SetRange(5, 3) gives 5..5.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::Step(Button button)
{
    // An overshooting step is cut short but still counts: from 95 by 10 with max_ 100 it lands on
    // 100 and emits.
    const int target = std::clamp(position_ + (button == Button::Up ? Increment : -Increment), min_, max_);
    if (target == position_)
        return;
    // Stored before the signal, so a slot reading Position() gets the new value.
    position_ = target;
    emit Click(button);
}

}  // namespace tessevo
