#pragma once
// The program's icon: a row of bytes with one picked out and a bar filling below, on a dark tile. It is
// drawn from one list of shapes, both at start-up (the windows' icon) and into the files a desktop
// installs (tessevo.svg and the 48-pixel tessevo.png), so the launcher and the title bars show the same.

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace tessevo {

// ---- The icon ----
// The icon in the sizes a desktop asks for (16 to 128 pixels).
QIcon ProgramIcon();
// The drawing on a transparent square of that many pixels.
QImage ProgramIconImage(int size);
// The same drawing as an SVG document (48 units square).
QByteArray ProgramIconSvg();

}  // namespace tessevo
