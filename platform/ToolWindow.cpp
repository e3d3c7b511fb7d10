#include "platform/ToolWindow.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tessevo {

QFont SmallSansFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

ToolWindow::ToolWindow(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      client_(new QWidget(this))
{
    setWindowTitle(caption);
    setFont(SmallSansFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);   // not sizable
    client_->setFixedSize(clientWidth, clientHeight);
    layout->addWidget(client_);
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
    if (!isVisible()) {
        // The window's size is settled only when it is shown; till then the point is all there is.
        if (placement_ == Placement::At)
            move(wantedTopLeft_);
        return;
    }
    QScreen* screen = this->screen();
    if (placement_ == Placement::Free || !screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (placement_ == Placement::Centred)
        frame.moveCenter(area.center());
    else
        frame.moveTopLeft(wantedTopLeft_);
    // Keep the caption bar where the mouse can reach it.
    frame.moveLeft(std::min(frame.left(), area.right() + 1 - frame.width() / 3));
    frame.moveTop(std::min(frame.top(), area.bottom() + 1 - frame.height() / 3));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    // On a window already shown, move() places the frame's corner, with the frame as it is now.
    move(frame.topLeft());
}

void ToolWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!framed_ && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager reparents a window into its frame before it maps it, so at the first expose
    // the frame's size is known.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        framed_ = true;
        ApplyPlacement();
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
