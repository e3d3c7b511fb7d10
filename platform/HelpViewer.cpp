#include "platform/HelpViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

namespace tessevo {

QString HelpPagePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        programDir + QStringLiteral("/tessevo.html"),
        programDir + QStringLiteral("/../share/doc/tessevo/tessevo.html"),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Tessevo"));
    // The links are ours to follow: QTextBrowser would open any file it can read in place.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
    // Escape puts the page away, as in any help window.
    auto* putAway = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    putAway->setContext(Qt::WindowShortcut);
    connect(putAway, &QShortcut::activated, this, &QWidget::close);
    resize(640, 600);
    // In the middle of the screen rather than over the main window in its corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area(QPoint(0, 0), size().boundedTo(screen->availableGeometry().size()));
        area.moveCenter(screen->availableGeometry().center());
        resize(area.size());
        move(area.topLeft());
    }
}

void HelpWindow::ShowPage(const QString& path)
{
    const QUrl page = QUrl::fromLocalFile(path);
    if (source() != page) {
        setSource(page);
        if (!documentTitle().isEmpty())
            setWindowTitle(documentTitle());
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void HelpWindow::FollowLink(const QUrl& link)
{
    const QUrl target = source().resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == source().adjusted(QUrl::RemoveFragment)) {
        scrollToAnchor(target.fragment());
        return;
    }
    // Started without waiting; whether a viewer is there is not looked at.
    QDesktopServices::openUrl(target);
}

}  // namespace tessevo
