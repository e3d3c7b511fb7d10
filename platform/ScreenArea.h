#pragma once
// The part of a screen that windows may take: the screen without its panels and docks.

#include <QRect>

class QScreen;

namespace tessevo {

// The work area of the screen. Asked through one replaceable function, so a test can stand a smaller
// screen in for the one it runs on; the program keeps the default (QScreen::availableGeometry).
using AvailableAreaFunction = QRect (*)(const QScreen& screen);
AvailableAreaFunction& AvailableAreaSource();
QRect AvailableArea(const QScreen& screen);

}  // namespace tessevo
