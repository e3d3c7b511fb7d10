/*
 * AvailableArea calls through a static function pointer; assigning to the reference from
 * AvailableAreaSource redirects later calls.
 */
#include "platform/ScreenArea.h"

#include <QScreen>

namespace tessevo {

namespace {
QRect ScreenWorkArea(const QScreen& screen) { return screen.availableGeometry(); }
}  // namespace

AvailableAreaFunction& AvailableAreaSource()
{
    static AvailableAreaFunction source = &ScreenWorkArea;
    return source;
}

QRect AvailableArea(const QScreen& screen) { return AvailableAreaSource()(screen); }

}  // namespace tessevo
