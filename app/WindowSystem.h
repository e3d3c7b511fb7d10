#pragma once
// The window system the program runs on, chosen before the application object exists.
//
// The windows have their places on the screen (the tool windows at given positions, the main window
// centred), and a command brings its window to the front and gives it the keys. A Wayland compositor
// lets no program place its windows or make one of them active; an X server does, and so does the X
// server of a Wayland desktop (XWayland, which GNOME and KDE start for X programs). So in a Wayland
// session that also serves X the program runs as an X program, with the windows where they belong;
// without X there it is left to Qt (Qt's Wayland plug-in, qt6-wayland, where it is installed).

#include <QByteArray>

class QProcessEnvironment;

namespace tessevo {

// The Qt platform to ask for: "xcb" in a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland") whose DISPLAY names an X server. Empty, leaving Qt's own choice, wherever the user names a
// platform (a non-empty QT_QPA_PLATFORM, or Qt's -platform option on the command line), outside a
// Wayland session, and in a Wayland session without X.
QByteArray PlatformForSession(const QProcessEnvironment& environment, bool platformOnCommandLine);

}  // namespace tessevo
