#include "app/ProgramIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace tessevo {

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1F, 0x3A, 0x5F));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setBold(true);
        font.setPixelSize(size / 2);
        painter.setFont(font);
        painter.setPen(QColor(0xF2, 0xC1, 0x4E));
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("0F"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tessevo
