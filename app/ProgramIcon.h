#pragma once
// The program's icon: a row of bytes with one picked out and a bar filling below, on a dark tile. It is
// drawn from one list of shapes, both at start-up (the windows' icon) and into the files a desktop
// installs (tessevo.svg and a tessevo.png at each size below), so the launcher and the title bars show
// the same.

#include <QByteArray>
#include <QIcon>
#include <QImage>

#include <array>

namespace tessevo {

// ---- The icon ----
// The sizes in pixels a desktop asks for, drawn for the windows and installed as files.
inline constexpr std::array<int, 7> kProgramIconSizes = {16, 24, 32, 48, 64, 128, 256};
// The icon in those sizes.
QIcon ProgramIcon();
// The drawing on a transparent square of that many pixels.
QImage ProgramIconImage(int size);
// The same drawing as an SVG document (48 units square).
QByteArray ProgramIconSvg();

}  // namespace tessevo
