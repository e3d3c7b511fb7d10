#pragma once
// A progress bar with a minimum of 0, a maximum that may be 0, and a position kept within the range
// (a position above the maximum shows a full bar). QProgressBar's maximum() and value() read what was
// set; an empty range shows an empty bar, never Qt's busy indicator.

#include <QProgressBar>

namespace tessevo {

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMax(int max);             // a negative maximum is taken as 0
    void SetPosition(int position);   // clamped to 0 .. Max

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Show();

    int max_ = 100;
    int position_ = 0;
};

}  // namespace tessevo
