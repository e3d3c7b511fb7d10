#include "platform/ToolWindow.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>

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

QLineEdit* ToolWindow::AddEdit(const char* name, int left, int top, int width, int height, const QString& text)
{
    auto* edit = new QLineEdit(text, client_);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

}  // namespace tessevo
