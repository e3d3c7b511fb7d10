#include "platform/HelpViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tessevo {

QString HelpPagePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        programDir + QStringLiteral("/tessevo.html"),
        programDir + QStringLiteral("/../share/tessevo/tessevo.html"),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

void ShowHelpPage()
{
    const QString page = HelpPagePath();
    if (page.isEmpty())
        return;
    // The desktop's viewer is started as a process of its own; its result is not looked at.
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

}  // namespace tessevo
