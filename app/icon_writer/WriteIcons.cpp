// Writes the program's icon into the files a desktop installs, from the drawing the windows carry, as
// the icon theme's folders hold them: hicolor/scalable/apps/tessevo.svg and
// hicolor/<N>x<N>/apps/tessevo.png at each of the program's icon sizes. Run by the build:
// WriteIcons <folder>, which then holds the hicolor folder.

#include "app/ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

// The folder of the theme for one size ("scalable" or "48x48"), created if need be.
bool MakeAppsFolder(const QDir& theme, const QString& size, QString* path)
{
    *path = theme.filePath(size + QStringLiteral("/apps"));
    if (QDir().mkpath(*path))
        return true;
    std::fprintf(stderr, "cannot create %s\n", qPrintable(*path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir theme(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("hicolor")));
    QString folder;
    if (!MakeAppsFolder(theme, QStringLiteral("scalable"), &folder))
        return 1;
    QFile svg(folder + QStringLiteral("/tessevo.svg"));
    const QByteArray text = tessevo::ProgramIconSvg();
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(text) != text.size() || !svg.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (const int size : tessevo::kProgramIconSizes) {
        if (!MakeAppsFolder(theme, QStringLiteral("%1x%1").arg(size), &folder))
            return 1;
        const QString png = folder + QStringLiteral("/tessevo.png");
        if (!tessevo::ProgramIconImage(size).save(png, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    return 0;
}
