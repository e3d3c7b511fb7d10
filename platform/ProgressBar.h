#pragma once
// A progress bar with a minimum of 0, a maximum that may be 0, and a position kept within the range
// (a position above the maximum shows a full bar). The maximum and the position are 64-bit byte counts;
// QProgressBar's int range gets them divided by the smallest power of two that brings the maximum into
// it (1 below 2^31), so an 8 TiB copy still moves the bar in steps of 4 KiB. QProgressBar's maximum()
// and value() read the divided values; an empty range shows an empty bar, never Qt's busy indicator.

#include <QProgressBar>

namespace tessevo {

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    qint64 Max() const { return max_; }
    qint64 Position() const { return position_; }
    void SetMax(qint64 max);             // a negative maximum is taken as 0
    void SetPosition(qint64 position);   // clamped to 0 .. Max
    // The power of two the values are divided by for QProgressBar.
    int Shift() const { return shift_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Show();

    qint64 max_ = 100;
    qint64 position_ = 0;
    int shift_ = 0;
};

}  // namespace tessevo
