#pragma once
// An up-down control: two arrow buttons over a position between a minimum and a maximum, no wrapping.
// A click that moves the position emits Click; a click at a limit moves nothing and emits nothing.

#include <QWidget>

class QToolButton;

namespace tessevo {

class TUpDown : public QWidget {
    Q_OBJECT
public:
    enum class Button { Up, Down };

    explicit TUpDown(QWidget* parent = nullptr);

    int Position() const { return position_; }
    void SetPosition(int position);          // clamped; emits nothing
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Increment = 1;

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void Click(tessevo::TUpDown::Button button);

private:
    void Step(Button button);

    QToolButton* up_;
    QToolButton* down_;
    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
};

}  // namespace tessevo
