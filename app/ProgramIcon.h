#pragma once
// The program's icon: a byte in hexadecimal on a dark tile, drawn at start-up (no image files).

#include <QIcon>

namespace tessevo {

QIcon ProgramIcon();

}  // namespace tessevo
