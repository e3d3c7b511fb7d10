// The program in a Wayland session. The windows have their places on the screen, which a Wayland
// compositor does not let a program choose, so where the session serves X as well (XWayland, as GNOME's
// and KDE's do) the program runs as an X program; a platform the user names is taken as named. Either
// way a start says nothing about Qt's platform plug-ins.
//
// The choice is checked on its own over the environments a session gives, and the real program is
// started in a session of Weston, a Wayland compositor, run without a screen (its headless back end)
// with XWayland, where weston and Xwayland are installed.

#include "app/WindowSystem.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tessevo;

namespace {

// What Qt says when it looks for its Wayland plug-in and does not find it.
const QString kMissingPlugin = QStringLiteral("Could not find the Qt platform plugin");

// A Wayland session of the test's own: Weston without a screen, with XWayland.
class WestonSession {
public:
    // Empty when the session runs; else why it does not.
    QString Start()
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
            return QStringLiteral("weston or Xwayland is not installed");
        if (!runtime_.isValid())
            return QStringLiteral("no runtime folder");
        // Where X servers keep their sockets; the first X server of a machine makes it.
        if (!QFileInfo(QStringLiteral("/tmp/.X11-unix")).isDir()) {
            ::mkdir("/tmp/.X11-unix", 01777);
            ::chmod("/tmp/.X11-unix", 01777);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocket,
                                QStringLiteral("--xwayland"), QStringLiteral("--width=1280"),
                                QStringLiteral("--height=1024"), QStringLiteral("--idle-time=0")});
        if (!process_.waitForStarted(10000))
            return QStringLiteral("weston did not start");
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        QString said;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            said += QString::fromLocal8Bit(process_.readAll());
            const QRegularExpressionMatch match = listening.match(said);
            if (match.hasMatch() && QFileInfo::exists(runtime_.filePath(kSocket))) {
                display_ = match.captured(1);
                return {};
            }
            if (process_.state() != QProcess::Running)
                break;
            process_.waitForReadyRead(200);
        }
        return QStringLiteral("weston did not offer its session: ") + said.right(600);
    }
    ~WestonSession()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The environment of a program of this session, as a Wayland desktop gives it: no platform named.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        return environment;
    }

private:
    static inline const QString kSocket = QStringLiteral("tessevo-test-wayland");
    QTemporaryDir runtime_;
    QProcess process_;
    QString display_;
};

// What the program said on its error output until its main window was up (or 20 s went by), and the
// window system it named; the program is ended then.
struct Started {
    QString said;
    QString platform;
    bool shown = false;
};

Started StartProgram(QProcessEnvironment environment, const QStringList& arguments)
{
    // Qt's warnings are let through; start-up and the windows say what they did.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tessevo.startup.debug=true;tessevo.windows.debug=true"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSEVO_PROGRAM), arguments);
    Started result;
    const QRegularExpression platform(QStringLiteral("window system: \"(\\w+)\""));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(200);
        result.said += QString::fromLocal8Bit(program.readAllStandardError());
        result.shown = result.said.contains(QStringLiteral("window \"Form1\""));
        if (result.shown)
            break;
    }
    program.kill();
    program.waitForFinished();
    result.said += QString::fromLocal8Bit(program.readAllStandardError());
    result.platform = platform.match(result.said).captured(1);
    return result;
}

}  // namespace

class tst_Wayland : public QObject {
    Q_OBJECT

private slots:
    void theWindowSystemForASession_data()
    {
        QTest::addColumn<QStringList>("variables");   // NAME=VALUE
        QTest::addColumn<bool>("platformOnCommandLine");
        QTest::addColumn<QString>("chosen");
        const QStringList gnome = {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"};
        QTest::newRow("a Wayland session with XWayland") << gnome << false << "xcb";
        QTest::newRow("a Wayland display without a session type") << QStringList{"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}
                                                                  << false << "xcb";
        QTest::newRow("a Wayland session type without a display name") << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=:0"}
                                                                      << false << "xcb";
        QTest::newRow("an empty QT_QPA_PLATFORM") << gnome + QStringList{"QT_QPA_PLATFORM="} << false << "xcb";
        QTest::newRow("QT_QPA_PLATFORM named wayland") << gnome + QStringList{"QT_QPA_PLATFORM=wayland"} << false << "";
        QTest::newRow("QT_QPA_PLATFORM named xcb") << gnome + QStringList{"QT_QPA_PLATFORM=xcb"} << false << "";
        QTest::newRow("-platform on the command line") << gnome << true << "";
        QTest::newRow("a Wayland session without X") << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"}
                                                     << false << "";
        QTest::newRow("an empty WAYLAND_DISPLAY") << QStringList{"WAYLAND_DISPLAY=", "DISPLAY=:0"} << false << "";
        QTest::newRow("an X session") << QStringList{"XDG_SESSION_TYPE=x11", "DISPLAY=:0"} << false << "";
        QTest::newRow("no display") << QStringList{} << false << "";
    }
    void theWindowSystemForASession()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, platformOnCommandLine);
        QFETCH(QString, chosen);
        QProcessEnvironment environment;
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(QString::fromLatin1(PlatformForSession(environment, platformOnCommandLine)), chosen);
    }

    void theProgramInAWaylandSession_data()
    {
        QTest::addColumn<bool>("weston");       // in Weston's session, else in a session named only
        QTest::addColumn<QString>("named");     // QT_QPA_PLATFORM, if any
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");  // what the program runs on
        QTest::newRow("Weston with XWayland") << true << "" << QStringList{} << "xcb";
        QTest::newRow("Weston, QT_QPA_PLATFORM named") << true << "offscreen" << QStringList{} << "offscreen";
        QTest::newRow("Weston, -platform given") << true << "" << QStringList{"-platform", "offscreen"} << "offscreen";
        QTest::newRow("a session named only, QT_QPA_PLATFORM named") << false << "offscreen" << QStringList{}
                                                                     << "offscreen";
    }
    void theProgramInAWaylandSession()
    {
        QFETCH(bool, weston);
        QFETCH(QString, named);
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        WestonSession session;
        QProcessEnvironment environment;
        if (weston) {
            const QString why = session.Start();
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            environment = session.Environment();
        } else {
            // A Wayland session's names without its compositor: nothing may try to reach it.
            environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("DISPLAY"));
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("tessevo-no-such-wayland"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        if (!named.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), named);
        else
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Started started = StartProgram(environment, arguments);
        QVERIFY2(started.shown, qPrintable(started.said));
        QCOMPARE(started.platform, platform);
        QVERIFY2(!started.said.contains(kMissingPlugin), qPrintable(started.said));
        QVERIFY2(!started.said.contains(QStringLiteral("qt.qpa.plugin")), qPrintable(started.said));
    }
};

QTEST_MAIN(tst_Wayland)
#include "tst_wayland.moc"
