#include "platform/ToolWindow.h"

#include "platform/ScreenArea.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tessevo {

namespace {
// Silent unless asked for (QT_LOGGING_RULES="tessevo.windows.debug=true"): where each window went on
// its screen, and how much of its client area it shows, for a look at a small or a scaled screen.
Q_LOGGING_CATEGORY(lcWindows, "tessevo.windows", QtWarningMsg)
}  // namespace

QFont SmallSansFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

ToolWindow::ToolWindow(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      client_(new QWidget), view_(new QScrollArea(this))
{
    setWindowTitle(caption);
    setFont(SmallSansFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);   // not sizable
    // The client area sits in a view that shows all of it, with no frame and no scroll bars, wherever
    // the screen has room for it.
    view_->setObjectName(QStringLiteral("ClientView"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setBackgroundRole(QPalette::Button);
    view_->viewport()->setBackgroundRole(QPalette::Button);
    view_->setWidgetResizable(false);
    client_->setFixedSize(clientWidth, clientHeight);
    view_->setWidget(client_);
    view_->setFixedSize(client_->size());
    layout->addWidget(view_);
}

void ToolWindow::FitClientTo(QSize) {}

void ToolWindow::SetClientWidth(int width)
{
    client_->setFixedWidth(width);
    FitToScreen();
    layout()->activate();   // the window takes its new width now, not at the next pass of events
}

void ToolWindow::FitToScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = AvailableArea(*screen);
    // The frame around the window and the menu bar above the client area take their part of the room.
    const QRect frame = frameGeometry(), inner = geometry();
    const int frameWidth = frame.width() - inner.width();
    const int frameHeight = frame.height() - inner.height();
    const int menuHeight = menuBar_ ? menuBar_->heightForWidth(client_->width()) : 0;
    const QSize room(area.width() - frameWidth, area.height() - frameHeight - std::max(menuHeight, 0));
    FitClientTo(room);
    const QSize need = client_->size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    QSize shown = need;
    bool across = false, down = false;
    for (int pass = 0; pass < 2; ++pass) {   // a scroll bar one way takes room the other way
        down = need.height() + (across ? bar : 0) > room.height();
        across = need.width() + (down ? bar : 0) > room.width();
    }
    shown.setWidth(std::min(need.width() + (down ? bar : 0), std::max(room.width(), 1)));
    shown.setHeight(std::min(need.height() + (across ? bar : 0), std::max(room.height(), 1)));
    view_->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view_->setFixedSize(shown);
}

void ToolWindow::WatchScreen()
{
    QWindow* window = windowHandle();
    if (!window)
        return;
    // Moved to another screen, or the screen's panels or scale changed: the window fits again.
    if (watchedWindow_ != window) {
        watchedWindow_ = window;
        connect(window, &QWindow::screenChanged, this, [this] {
            WatchScreen();
            ApplyPlacement();
        });
    }
    if (watchedScreen_ == window->screen())
        return;
    if (watchedScreen_)
        disconnect(watchedScreen_, nullptr, this, nullptr);
    watchedScreen_ = window->screen();
    if (watchedScreen_) {
        connect(watchedScreen_, &QScreen::availableGeometryChanged, this, [this] { ApplyPlacement(); });
        connect(watchedScreen_, &QObject::destroyed, this, [this] { watchedScreen_ = nullptr; });
    }
}

QMenuBar* ToolWindow::MenuBar()
{
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
    }
    return menuBar_;
}

void ToolWindow::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void ToolWindow::PlaceFrameAt(QPoint topLeft)
{
    placement_ = Placement::At;
    wantedTopLeft_ = topLeft;
    ApplyPlacement();
}

void ToolWindow::CenterFrameOnScreen()
{
    placement_ = Placement::Centred;
    ApplyPlacement();
}

void ToolWindow::ApplyPlacement()
{
    FitToScreen();
    if (!isVisible()) {
        // The window's size is settled only when it is shown; till then the point is all there is.
        if (placement_ == Placement::At)
            move(wantedTopLeft_);
        return;
    }
    layout()->activate();   // the size it fits the screen with, before the frame is placed
    QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = AvailableArea(*screen);
    QRect frame = frameGeometry();
    if (placement_ == Placement::Centred)
        frame.moveCenter(area.center());
    else if (placement_ == Placement::At)
        frame.moveTopLeft(wantedTopLeft_);
    else if (area.contains(frame))
        return;   // where the user left it
    // The whole frame on the screen's work area, moved as little as that takes; a frame as large as the
    // area (a window that had to be fitted to it) starts at its top-left corner, caption bar first.
    frame.moveLeft(std::min(frame.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::min(frame.top(), area.bottom() + 1 - frame.height()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    // On a window already shown, move() places the frame's corner, with the frame as it is now.
    move(frame.topLeft());
    qCDebug(lcWindows).nospace() << "window " << objectName() << " frame " << frame.x() << ' ' << frame.y() << ' '
                                 << frame.width() << ' ' << frame.height() << " area " << area.x() << ' ' << area.y()
                                 << ' ' << area.width() << ' ' << area.height() << " shows " << view_->width() << ' '
                                 << view_->height() << " of " << client_->width() << ' ' << client_->height();
}

void ToolWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WatchScreen();
    if (!framed_ && windowHandle())
        windowHandle()->installEventFilter(this);
    else
        ApplyPlacement();   // the screen may have changed while the window was hidden
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager reparents a window into its frame before it maps it, so at the first expose
    // the frame's size is known.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        framed_ = true;
        ApplyPlacement();
        placement_ = Placement::Free;   // from now on where the user puts it, kept on the screen
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit* ToolWindow::AddEdit(const char* name, int left, int top, int width, int height, const QString& text)
{
    auto* edit = new QLineEdit(text, client_);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

}  // namespace tessevo
