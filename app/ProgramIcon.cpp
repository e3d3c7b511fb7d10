#include "app/ProgramIcon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <array>

namespace tessevo {

namespace {

// The drawing is on a grid of 48 units; every shape is a rounded rectangle of one colour.
constexpr double kGrid = 48.0;

struct Shape {
    QRectF rect;
    double radius;
    QRgb colour;
};

// Back to front: the tile, six bytes (the middle one of the top row being worked on), the bar's
// track and its filled part.
constexpr QRgb kTile = 0xFF1F3A5F;
constexpr QRgb kByte = 0xFFD8E2EE;
constexpr QRgb kPicked = 0xFFF2C14E;
constexpr QRgb kTrack = 0xFF0E1E33;
const std::array<Shape, 9> kShapes = {{
    {{2, 2, 44, 44}, 8, kTile},
    {{6, 7, 10, 10}, 2, kByte},
    {{19, 7, 10, 10}, 2, kPicked},
    {{32, 7, 10, 10}, 2, kByte},
    {{6, 20, 10, 10}, 2, kByte},
    {{19, 20, 10, 10}, 2, kByte},
    {{32, 20, 10, 10}, 2, kByte},
    {{6, 35, 36, 6}, 2, kTrack},
    {{6, 35, 23, 6}, 2, kPicked},
}};

}  // namespace

QImage ProgramIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(size / kGrid, size / kGrid);
    for (const Shape& shape : kShapes) {
        painter.setBrush(QColor::fromRgba(shape.colour));
        painter.drawRoundedRect(shape.rect, shape.radius, shape.radius);
    }
    return image;
}

QByteArray ProgramIconSvg()
{
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n";
    for (const Shape& shape : kShapes) {
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
                   .arg(shape.rect.x())
                   .arg(shape.rect.y())
                   .arg(shape.rect.width())
                   .arg(shape.rect.height())
                   .arg(shape.radius)
                   .arg(QColor::fromRgba(shape.colour).name())
                   .toUtf8();
    }
    svg += "</svg>\n";
    return svg;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : kProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

}  // namespace tessevo
