#include "platform/ProgressBar.h"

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
    if (max_ == 0) {
        setRange(0, 1);
        setValue(0);
    } else {
        setRange(0, max_);
        setValue(position_);
    }
}

}  // namespace tessevo
