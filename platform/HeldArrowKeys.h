#pragma once
// Which arrow keys are held down now, for the hex editor window's 10 ms timer.
//
// The keyboard itself is never read: an event filter on the whole application notes every arrow key
// pressed and released in any of its windows. Auto-repeated presses and releases are passed over, so a
// held key stays in the set until it is really let go; the set is emptied when the application loses
// the focus, since the release of a key held then goes to another program. The keys 8, 2, 4 and 6 of
// the numeric keypad count as the arrows they carry.

#include <QObject>
#include <QSet>

namespace tessevo {

class HeldArrowKeys : public QObject {
    Q_OBJECT
public:
    // The one source of the application, installed on first use (a QApplication must exist).
    static HeldArrowKeys& Instance();

    bool AnyHeld() const { return !held_.isEmpty(); }
    bool IsHeld(int key) const { return held_.contains(key); }   // Qt::Key_Up, _Down, _Left, _Right
    void Clear() { held_.clear(); }

    // The arrow a key event stands for (Qt::Key_Up ...), or 0 for any other key.
    static int ArrowOf(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldArrowKeys();
    QSet<int> held_;
};

}  // namespace tessevo
