/*
 * Decides from the session's variables whether to ask for X; tessevo_main puts a non-empty answer
 * into QT_QPA_PLATFORM before making the application object.
 */
#include "app/WindowSystem.h"

#include <QProcessEnvironment>

namespace tessevo {

QByteArray PlatformForSession(const QProcessEnvironment& environment, bool platformOnCommandLine)
{
    // An unset variable reads as an empty string, so unset and empty count alike.
    const auto given = [&](const char* name) { return !environment.value(QLatin1String(name)).isEmpty(); };
    // Qt takes an empty QT_QPA_PLATFORM for none.
    if (platformOnCommandLine || given("QT_QPA_PLATFORM"))
        return {};
    const bool wayland = given("WAYLAND_DISPLAY")
                         || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    if (!wayland || !given("DISPLAY"))
        return {};
    return QByteArrayLiteral("xcb");
}

}  // namespace tessevo
