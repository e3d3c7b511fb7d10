// The hex editor window after its prompts and boxes, on a real X server with a window manager (Xvfb and
// openbox, started by the test): once "Goto", "Find hexa", "Find text" or a box they led to closes, the
// X server's active window and its input focus are the hex editor window again, and the digits typed
// next go into the editor (checked in the file after Ctrl+S). Keys are typed through the X server
// (xdotool), as a person types them. Skipped where those programs are missing.

#include "support/AppFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tessevo::test;

namespace {

// The X server and the window manager, for the time of a test; both ended by the test.
class Desktop {
public:
    ~Desktop()
    {
        for (QProcess* process : {&windowManager_, &server_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    // Starts Xvfb on a display it chooses itself (no clash with tests run beside), then openbox; empty
    // when both run, else what went wrong.
    QString Start()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.start();
        if (!server_.waitForStarted(5000))
            return QStringLiteral("Xvfb did not start");
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000) {
            server_.waitForReadyRead(200);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb named no display");
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        windowManager_.setProcessEnvironment(Environment());
        windowManager_.start(QStringLiteral("openbox"), {});
        if (!windowManager_.waitForStarted(5000))
            return QStringLiteral("openbox did not start");
        const bool managed = WaitUntil(
            [this] { return Run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); },
            10000);
        if (!managed)
            return QStringLiteral("openbox does not manage the display");
        QThread::msleep(300);   // it names itself a moment before it frames windows
        return {};
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
        return environment;
    }

    // Runs an X client on the display and gives what it printed.
    QString Run(const QString& program, const QStringList& arguments) const
    {
        QProcess client;
        client.setProcessEnvironment(Environment());
        client.start(program, arguments);
        if (!client.waitForFinished(10000)) {
            client.kill();
            client.waitForFinished();
            return {};
        }
        return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
    }

    void Keys(const QString& keys) const { Run(QStringLiteral("xdotool"), QStringList{"key", "--delay", "30"} + keys.split(' ')); }
    void Type(const QString& text) const { Run(QStringLiteral("xdotool"), {"type", "--delay", "30", text}); }

    // The window the window manager names active, and the one that has the server's input focus.
    QString ActiveWindow() const { return Run(QStringLiteral("xdotool"), {"getactivewindow"}); }
    QString FocusWindow() const { return Run(QStringLiteral("xdotool"), {"getwindowfocus"}); }
    QString WindowName(const QString& window) const { return Run(QStringLiteral("xdotool"), {"getwindowname", window}); }

private:
    QProcess server_;
    QProcess windowManager_;
    QString display_;
};

QString Missing()
{
    QStringList missing;
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    return missing.join(QStringLiteral(", "));
}

}  // namespace

class tst_Activation : public QObject {
    Q_OBJECT

private slots:
    void promptsAndBoxesGiveTheKeysBack()
    {
        if (const QString missing = Missing(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs an X server and a window manager: %1 not installed (Debian: xvfb "
                                            "openbox xdotool x11-utils)").arg(missing)));
        Desktop desktop;
        if (const QString failed = desktop.Start(); !failed.isEmpty())
            QSKIP(qPrintable(failed));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("runtime")));
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray bytes = PatternBytes(4096);
        const QString path = folder.filePath(QStringLiteral("disk.img"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }

        QProcess program;
        QProcessEnvironment environment = desktop.Environment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TESSEVO_PROGRAM), {QStringLiteral("--normal"), path});
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });
        QString hex;
        QVERIFY(WaitUntil(
            [&] {
                hex = desktop.Run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^HexaEditor - size=4096$"})
                          .section('\n', 0, 0);
                return !hex.isEmpty() && desktop.ActiveWindow() == hex;
            },
            10000));

        // Has the window the activation and the keys, on the server's side, and still has it a while
        // later (the window manager may hand it on to no window as a box goes)?
        const auto backToTheEditor = [&](const QString& after) {
            const bool back = WaitUntil([&] { return desktop.ActiveWindow() == hex && desktop.FocusWindow() == hex; }, 3000);
            QVERIFY2(back, qPrintable(QStringLiteral("after %1: active %2, focus %3, hex editor %4")
                                          .arg(after, desktop.ActiveWindow(), desktop.FocusWindow(), hex)));
            QThread::msleep(800);
            QVERIFY2(desktop.ActiveWindow() == hex && desktop.FocusWindow() == hex,
                     qPrintable(QStringLiteral("0.8 s after %1: active %2, focus %3").arg(after, desktop.ActiveWindow(),
                                                                                         desktop.FocusWindow())));
        };
        // Waits for a box or a prompt of that caption to have the keys.
        const auto up = [&](const QString& caption) {
            const bool shown = WaitUntil(
                [&] {
                    const QString active = desktop.ActiveWindow();
                    return active != hex && desktop.WindowName(active) == caption;
                },
                5000);
            QVERIFY2(shown, qPrintable(QStringLiteral("no \"%1\" came up (active: \"%2\")")
                                           .arg(caption, desktop.WindowName(desktop.ActiveWindow()))));
        };

        QByteArray expected = bytes;
        constexpr int kTries = 12;
        for (int i = 0; i < kTries; ++i) {
            // A detour through a search that finds nothing, or a Goto refused, and its box.
            switch (i % 4) {
            case 1:
                desktop.Keys(QStringLiteral("ctrl+f"));
                up(QStringLiteral("Find Data"));
                desktop.Type(QStringLiteral("EEEEEEEE"));
                desktop.Keys(QStringLiteral("Return"));
                up(QStringLiteral("tessevo"));   // the box, with the application's title
                desktop.Keys(QStringLiteral("Return"));
                backToTheEditor(QStringLiteral("Find hexa"));
                break;
            case 2:
                desktop.Keys(QStringLiteral("ctrl+shift+f"));
                up(QStringLiteral("Find Data"));
                desktop.Type(QStringLiteral("zzzzqqq"));
                desktop.Keys(QStringLiteral("Return"));
                up(QStringLiteral("tessevo"));   // the box, with the application's title
                desktop.Keys(QStringLiteral("Return"));
                backToTheEditor(QStringLiteral("Find text"));
                break;
            case 3:
                desktop.Keys(QStringLiteral("ctrl+g"));
                up(QStringLiteral("Goto file position..."));
                desktop.Type(QStringLiteral("999999"));
                desktop.Keys(QStringLiteral("Return"));
                up(QStringLiteral("tessevo"));   // the box, with the application's title
                desktop.Keys(QStringLiteral("Return"));
                backToTheEditor(QStringLiteral("an invalid Goto"));
                break;
            default:
                break;
            }
            // Goto a byte, then its two digits typed at once.
            const int position = 100 + 37 * i;
            const int value = (i * 7 + 3) & 0xFF;
            desktop.Keys(QStringLiteral("ctrl+g"));
            up(QStringLiteral("Goto file position..."));
            desktop.Type(QString::number(position));
            desktop.Keys(QStringLiteral("Return"));
            desktop.Type(QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
            expected[position] = char(value);
            backToTheEditor(QStringLiteral("Goto %1").arg(position));
        }
        desktop.Keys(QStringLiteral("ctrl+s"));
        QByteArray saved;
        const bool written = WaitUntil(
            [&] {
                QFile file(path);
                saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return saved == expected;
            },
            5000);
        if (!written) {
            QStringList missed;
            for (int i = 0; i < kTries; ++i) {
                const int position = 100 + 37 * i;
                if (position >= saved.size() || saved[position] != expected[position])
                    missed << QString::number(position);
            }
            QFAIL(qPrintable(QStringLiteral("digits typed after a prompt did not reach the editor at: %1")
                                 .arg(missed.join(QStringLiteral(", ")))));
        }
    }
};

QTEST_GUILESS_MAIN(tst_Activation)
#include "tst_activation.moc"
