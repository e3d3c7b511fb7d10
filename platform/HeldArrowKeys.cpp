#include "platform/HeldArrowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace tessevo {

HeldArrowKeys& HeldArrowKeys::Instance()
{
    // Parented to the application, so it goes away with it; a new application gets a new source.
    static QPointer<HeldArrowKeys> source;
    if (!source) {
        source = new HeldArrowKeys;
        source->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(source);
    }
    return *source;
}

HeldArrowKeys::HeldArrowKeys() = default;

int HeldArrowKeys::ArrowOf(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return key;
    default:
        break;
    }
    // With Num Lock on, the keypad's arrow keys give digits; the keys are the same.
    if (modifiers & Qt::KeypadModifier) {
        switch (key) {
        case Qt::Key_8: return Qt::Key_Up;
        case Qt::Key_2: return Qt::Key_Down;
        case Qt::Key_4: return Qt::Key_Left;
        case Qt::Key_6: return Qt::Key_Right;
        default: break;
        }
    }
    return 0;
}

bool HeldArrowKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event passes the filter once for every widget it is offered to; a set takes that.
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->isAutoRepeat())
            break;
        if (const int arrow = ArrowOf(key->key(), key->modifiers())) {
            if (event->type() == QEvent::KeyPress)
                held_.insert(arrow);
            else
                held_.remove(arrow);
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        held_.clear();
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            held_.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessevo
