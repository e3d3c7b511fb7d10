// Writes the program's icon into the files a desktop installs: tessevo.svg and the 48-pixel
// tessevo.png, from the drawing the windows carry. Run by the build: WriteIcons <folder>.

#include "app/ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QFile svg(folder.filePath(QStringLiteral("tessevo.svg")));
    const QByteArray text = tessevo::ProgramIconSvg();
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(text) != text.size() || !svg.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    const QString png = folder.filePath(QStringLiteral("tessevo.png"));
    if (!tessevo::ProgramIconImage(48).save(png, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        return 1;
    }
    return 0;
}
