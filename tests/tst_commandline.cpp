// A file given to the program from outside: `tessevo [--normal | --sector] [FILE]` (help, version and
// mistakes answered by the real program without a display; FILE opened by the real program), and a file
// dropped on the main window or the hex editor window. Both open the file as "HexaEdit" does after its
// dialog: the same checks, confirmation and boxes.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/Startup.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/ToolLoop.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The environment of a desktop session without any display: no X, no Wayland, no platform named.
QProcessEnvironment WithoutDisplay()
{
    // The copy starts from the test's own environment, so the search path and home folder stay as
    // they are and just the four display variables go. A Qt program that creates its windowing
    // application under these conditions normally aborts, so a normal exit here also shows that
    // the answer came before that step.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// The defaults describe a failed run: not ended, crashed, code -1. RunProgram returns them
// unchanged after a timeout, so a run that hung cannot pass for an exit with code 0 or 2.
struct Finished {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// Blocks for at most 20 seconds. A program that cannot be started also comes back with ended
// false, because waitForFinished reports false for it too, so callers check ended before they look
// at the other fields.
Finished RunProgram(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSEVO_PROGRAM), arguments);
    Finished result;
    result.ended = program.waitForFinished(20000);
    if (!result.ended) {
        program.kill();
        // Waiting after the kill lets the process really end before the QProcess object is
        // destroyed; destroying it while the process still runs makes Qt print a warning and block
        // in the destructor.
        program.waitForFinished();
        return result;
    }
    result.status = program.exitStatus();
    result.code = program.exitCode();
    result.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(program.readAllStandardError());
    return result;
}

// Sends a drag of the data onto the widget, then the drop when the drag was taken; returns whether it was.
bool DragAndDrop(QWidget* target, QMimeData* data)
{
    // The events go straight to the widget, with no real drag behind them. Order matters: Qt
    // delivers a drop to the widget that took the enter event before it. Both events start out
    // ignored, so a true result means that something accepted the drop as well as the drag. The
    // events merely point to the data, which the caller keeps alive until this returns.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

}  // namespace

// Each function named with _data fills the table for the function of the same name without it,
// which then runs once per row. The tests above the dropped files start the real program as a
// child process or call its functions directly; the child shares no state with the windows and
// dialogs of this process.
class tst_CommandLine : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    // Qt Test calls init and cleanup around each row, not once per function. The checks depend on
    // that: they count the recorded boxes from zero and expect the mode and the edited file name
    // to be those of a fresh start.
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- The real program, without a display ----

    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // what standard output holds (its start)
        QTest::addColumn<QString>("err");   // what standard error holds (a part of it)
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: tessevo [options] [FILE]\n" << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: tessevo [options] [FILE]\n" << "";
        // Help wins over a file named before it. The file need not exist, since nothing is opened
        // on this path.
        QTest::newRow("--help after a file") << QStringList{"disk.img", "--help"} << 0
                                             << "Usage: tessevo [options] [FILE]\n" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "tessevo 1.5\n" << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "tessevo 1.5\n" << "";
        // The values of Qt's options must be consumed together with them. If "fusion" and "xcb"
        // were taken for files, this line would name two and end with code 2 like the row "two
        // files". Naming xcb without a display does no harm, because the version is printed
        // without any window.
        QTest::newRow("Qt's own options let through") << QStringList{"-style", "fusion", "-platform", "xcb", "--version"}
                                                      << 0 << "tessevo 1.5\n" << "";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 2 << "" << "Unknown option 'bogus'.";
        // A single dash introduces a whole name, so "-hv" is one unknown option "hv" and not -h
        // followed by -v. The same reading makes "-normal" equal to "--normal" in readCommandLine.
        QTest::newRow("short options run together") << QStringList{"-hv"} << 2 << "" << "Unknown option 'hv'.";
        QTest::newRow("two files") << QStringList{"a.bin", "b.bin"} << 2 << "" << "one file at most.";
        QTest::newRow("both modes") << QStringList{"--normal", "--sector", "a.bin"} << 2 << ""
                                    << "--normal and --sector exclude each other.";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Finished run = RunProgram(arguments, WithoutDisplay());
        // This comes first because the status and code of a run that did not end are just the
        // defaults of Finished.
        QVERIFY(run.ended);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, exitCode);
        // An empty expectation needs its own branch: every string starts with the empty string, so
        // startsWith would let any output through. For standard error below, an empty expectation
        // does match anything, so the successful rows put no condition on it.
        if (out.isEmpty())
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        else
            QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (exitCode == 2)   // a mistake prints the usage
            QVERIFY2(run.err.contains("Usage: tessevo [options] [FILE]"), qPrintable(run.err));
        if (out.startsWith("Usage")) {
            for (const char* option : {"--normal", "--sector", "--help", "--version", "FILE"})
                QVERIFY2(run.out.contains(QString::fromLatin1(option)), option);
            QVERIFY(!run.out.contains("-platform"));   // Qt's options stay out of the help
        }
    }

    // ---- The real program opening a file ----

    void theProgramOpensTheFileItIsGiven_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("pageLoaded");   // sector mode loads the first page into the page file
        QTest::newRow("FILE") << QStringList{} << false << true;
        QTest::newRow("FILE from the current folder") << QStringList{} << true << true;
        QTest::newRow("--sector FILE") << QStringList{"--sector"} << false << true;
        // Normal mode does not go through the page file, so here the test expects the page not to
        // appear.
        QTest::newRow("--normal FILE") << QStringList{"--normal"} << false << false;
    }
    void theProgramOpensTheFileItIsGiven()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, relative);
        QFETCH(bool, pageLoaded);
        // 1300 bytes are two sectors of 512 and 276 bytes more, so the first page differs from the
        // whole file and a page file holding everything would not match.
        const QByteArray bytes = PatternBytes(1300, 5);
        const QString path = app.WriteFile("disk.img", bytes);
        QTemporaryDir runtime;   // the program's page folder goes in there
        QVERIFY(runtime.isValid());
        // The XDG rules ask for a runtime folder that its owner alone can use, mode 0700. A
        // private folder also keeps the page file apart from that of a copy of the program the
        // user may have running.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = WithoutDisplay();
        // WithoutDisplay removed the platform name; this puts back Qt's offscreen platform, on
        // which the program can create its windows without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        // The relative row passes just "disk.img", which can be found only from this folder.
        program.setWorkingDirectory(app.Path(QString()));
        program.start(QStringLiteral(TESSEVO_PROGRAM), options + QStringList{relative ? "disk.img" : path});
        QVERIFY(program.waitForStarted());
        const QString pageFile = QDir(runtime.path()).filePath("tessevo/page.tmp");
        // The file is opened anew on each poll. While it is missing or only partly written the
        // answer is false and the wait goes on, so the moment of writing does not matter.
        const auto pageIs = [&] {
            QFile page(pageFile);
            return page.open(QIODevice::ReadOnly) && page.readAll() == bytes.left(512);
        };
        // Where the page is expected, 10 seconds is an upper limit for a slow start. In the
        // --normal row the wait is the time in which the page must stay away, so 1.5 seconds are
        // spent there on each run.
        const bool loaded = WaitUntil(pageIs, pageLoaded ? 10000 : 1500);
        // The state is taken before the kill, which would otherwise hide whether the program had
        // ended by itself. The checks follow after the kill because a failing one returns from the
        // function at once and would leave the child running.
        const bool running = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished();
        QVERIFY2(running, program.readAllStandardError().constData());   // it waits for the user, as it should
        QCOMPARE(loaded, pageLoaded);
        // Opening a file must not change a byte of it.
        QCOMPARE(app.ReadFile("disk.img"), bytes);
    }

    // ---- The launcher and the manual page ----

    void theLauncherPassesTheFile()
    {
        // "Open with" in a file manager runs the launcher's Exec line with %f replaced by the file.
        QFile launcher(QStringLiteral(TESSEVO_SOURCE_DIR "/dist/tessevo.desktop"));
        QVERIFY(launcher.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList exec;
        for (const QString& line : QString::fromUtf8(launcher.readAll()).split(u'\n'))
            if (line.startsWith("Exec="))
                exec = line.mid(5).split(u' ', Qt::SkipEmptyParts);
        // The exact comparison is also what allows exec.mid(1) below to stand for the arguments:
        // it leaves "%f" and nothing else.
        QCOMPARE(exec, (QStringList{"tessevo", "%f"}));
        const QByteArray bytes = PatternBytes(900, 3);
        const QString path = app.WriteFile("opened with.img", bytes);   // a blank in the name, as files have
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        // The path is put in after the line was split, so "opened with.img" stays one argument.
        // Replacing first and splitting at blanks afterwards would hand the program two files,
        // which it refuses.
        QStringList arguments = exec.mid(1);
        arguments.replaceInStrings("%f", path);
        program.start(QStringLiteral(TESSEVO_PROGRAM), arguments);
        QVERIFY(program.waitForStarted());
        // The launcher names no mode, so the file opens in sector mode and the first 512 of the
        // 900 bytes show up in the page file.
        const bool loaded = WaitUntil([&] {
            QFile page(QDir(runtime.path()).filePath("tessevo/page.tmp"));
            return page.open(QIODevice::ReadOnly) && page.readAll() == bytes.left(512);
        }, 10000);
        program.kill();
        program.waitForFinished();
        QVERIFY(loaded);
    }

    void theManualPageListsEveryOption()
    {
        const Finished help = RunProgram({"--help"}, WithoutDisplay());
        QCOMPARE(help.code, 0);
        QFile page(QStringLiteral(TESSEVO_SOURCE_DIR "/dist/tessevo.1"));
        QVERIFY(page.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString manual = QString::fromUtf8(page.readAll());
        const qsizetype options = manual.indexOf(".SH OPTIONS");
        QVERIFY(options > 0);
        // The section runs from its heading to the next one; the 4 skips the ".SH " of the heading
        // itself, which the search would otherwise find again. Manual pages write a hyphen as a
        // backslash and a dash, so taking the backslashes out turns the escaped form into plain
        // "--normal".
        const QString section = manual.mid(options, manual.indexOf(".SH ", options + 4) - options).remove(u'\\');
        // An option counts at the start of the text or after a blank or comma, so "-h, --help"
        // gives both names while a hyphen inside a word gives none.
        static const QRegularExpression option(QStringLiteral("(?:^|[ ,])(--?[a-z]+)"));
        QStringList listed;
        for (auto it = option.globalMatch(help.out); it.hasNext();)
            listed << it.next().captured(1);
        // Without this check a change in the layout of the help could leave the list empty, and
        // the loop below would pass without comparing anything.
        QVERIFY(listed.contains("--normal") && listed.contains("--sector") && listed.contains("-h"));
        for (const QString& name : listed)
            QVERIFY2(section.contains(name), qPrintable(name));
        QVERIFY(section.contains("FILE"));
    }

    // ---- The command line read ----

    void readCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("mode");   // -1: none named
        QTest::addColumn<QString>("file");
        const int run = int(CommandLine::Action::Run), refuse = int(CommandLine::Action::Refuse);
        // A relative name comes back as a full path based on the current folder, which for this
        // direct call is the folder the test itself runs in.
        const QString here = QDir::current().filePath("disk.img");
        QTest::newRow("nothing") << QStringList{} << run << -1 << "";
        QTest::newRow("a file") << QStringList{"/tmp/disk.img"} << run << -1 << "/tmp/disk.img";
        QTest::newRow("a relative file") << QStringList{"disk.img"} << run << -1 << here;
        QTest::newRow("--normal FILE") << QStringList{"--normal", "/tmp/disk.img"} << run << int(kNormalMode)
                                       << "/tmp/disk.img";
        QTest::newRow("FILE --normal") << QStringList{"/tmp/disk.img", "--normal"} << run << int(kNormalMode)
                                       << "/tmp/disk.img";
        QTest::newRow("-normal, one dash") << QStringList{"-normal"} << run << int(kNormalMode) << "";
        QTest::newRow("--sector") << QStringList{"--sector"} << run << int(kSectorMode) << "";
        // After "--" nothing is an option any more, so "--normal" is a file name here and the mode
        // stays unset.
        QTest::newRow("a file named like an option") << QStringList{"--", "--normal"} << run << -1
                                                     << QDir::current().filePath("--normal");
        // "-platform" takes the next word as its value and "-reverse" takes none, which leaves
        // "/tmp/a" as the one file.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "/tmp/a"} << run << -1
                                      << "/tmp/a";
        QTest::newRow("--help") << QStringList{"--help"} << int(CommandLine::Action::ShowHelp) << -1 << "";
        QTest::newRow("--version") << QStringList{"--version"} << int(CommandLine::Action::ShowVersion) << -1 << "";
        QTest::newRow("unknown") << QStringList{"--bogus"} << refuse << -1 << "";
        QTest::newRow("two files") << QStringList{"a", "b"} << refuse << -1 << "";
        QTest::newRow("both modes") << QStringList{"--sector", "--normal"} << refuse << -1 << "";
    }
    void readCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(int, mode);
        QFETCH(QString, file);
        // The list has the shape of argv: the program's name comes first and is not counted as a
        // file.
        const CommandLine read = ReadCommandLine(QStringList{"/usr/bin/tessevo"} + arguments);
        QCOMPARE(int(read.action), action);
        QCOMPARE(read.mode ? int(*read.mode) : -1, mode);
        QCOMPARE(read.fileName, file);
        QCOMPARE(read.exitCode, action == int(CommandLine::Action::Refuse) ? 2 : 0);
        // Text to print exists exactly when the program is not to run: the help, the version or
        // the message of a refusal.
        QCOMPARE(read.output.isEmpty(), action == int(CommandLine::Action::Run));
    }

    // ---- What main() does with it, once the windows exist ----

    void startWithAFile_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("file");     // "missing": no such file
        QTest::addColumn<int>("confirm");      // -1: no question; else the answer
        QTest::addColumn<QString>("caption");  // the hex editor window's, "" when it stays hidden
        QTest::addColumn<QString>("error");
        QTest::newRow("sector mode, the start mode") << QStringList{} << qint64(1536) << "file" << -1
                                                     << "HexaEditor - size=1536 / sectors=3" << "";
        QTest::newRow("--normal") << QStringList{"--normal"} << qint64(1536) << "file" << -1
                                  << "HexaEditor - size=1536" << "";
        QTest::newRow("--normal, 10,000,001 bytes, OK") << QStringList{"--normal"} << qint64(10000001) << "file" << 1
                                                        << "HexaEditor - size=10000001" << "";
        QTest::newRow("--normal, 10,000,001 bytes, Annuler") << QStringList{"--normal"} << qint64(10000001) << "file"
                                                             << 0 << "" << "";
        // The caption counts whole sectors: 19531 times 512 is 9999872, and the remaining 129
        // bytes are not counted. Sector mode asks no question at this size, whereas normal mode
        // does.
        QTest::newRow("--sector, 10,000,001 bytes") << QStringList{"--sector"} << qint64(10000001) << "file" << -1
                                                    << "HexaEditor - size=10000001 / sectors=19531" << "";
        QTest::newRow("a missing file") << QStringList{} << qint64(0) << "missing" << -1 << ""
                                        << "Fichier introuvable.";
    }
    void startWithAFile()
    {
        QFETCH(QStringList, options);
        QFETCH(qint64, size);
        QFETCH(QString, file);
        QFETCH(int, confirm);
        QFETCH(QString, caption);
        QFETCH(QString, error);
        const QString path = file == "missing" ? app.Path("missing.bin") : app.SparseFile("disk.img", size);
        // The answer has to be scripted before the file is opened, since the box takes it the
        // moment it is shown. ScriptUsedUp at the end then proves that the question really came.
        if (confirm >= 0)
            app.dialogs.AnswerConfirm(confirm == 1);
        ShowMainWindow();
        ApplyCommandLine(ReadCommandLine(QStringList{"tessevo"} + options + QStringList{path}));
        const bool normal = options.contains("--normal");
        // The mode as the Options item sets it, caption and Tag included, at once.
        QCOMPARE(int(HexaEditMode), normal ? 1 : 0);
        QCOMPARE(Form1->Hexaeditmodenormal1Tag, normal ? 1 : 0);
        QCOMPARE(Form1->Hexaeditmodenormal1->text().remove(u'&'),
                 normal ? QString("Hexaedit mode : normal") : QString("Hexaedit mode : sector"));
        // The file once the message loop runs.
        QVERIFY(WaitUntil([&] { return !app.dialogs.shown.isEmpty() || Form2->isVisible(); }, 3000));
        // The wait above ends at the first box or window. These 20 ms give a second one time to
        // appear, so that the counts below would notice it.
        QTest::qWait(20);
        QCOMPARE(Form2->isVisible(), !caption.isEmpty());
        if (!caption.isEmpty()) {
            QCOMPARE(Form2->windowTitle(), caption);
            QCOMPARE(EditFileName, path);
            QCOMPARE(int(ActiveEditMode), normal ? 1 : 0);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->HexEditor1));
        }
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm).size(), confirm >= 0 ? 1 : 0);
        QCOMPARE(app.dialogs.Errors(), error.isEmpty() ? QStringList{} : QStringList{error});
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::FileDialog).isEmpty());   // no dialog asked for it
        QVERIFY(app.dialogs.ScriptUsedUp());
    }

    void aModeAloneOnlySetsTheMode()
    {
        // Sector is the start mode, so --normal goes first; otherwise the --sector call would have
        // nothing to change and its checks would prove nothing.
        ShowMainWindow();
        ApplyCommandLine(ReadCommandLine({"tessevo", "--normal"}));
        QCOMPARE(int(HexaEditMode), 1);
        QCOMPARE(Form1->Hexaeditmodenormal1Tag, 1);
        ApplyCommandLine(ReadCommandLine({"tessevo", "--sector"}));
        QCOMPARE(int(HexaEditMode), 0);
        QCOMPARE(Form1->Hexaeditmodenormal1->text().remove(u'&'), QString("Hexaedit mode : sector"));
        // A file is opened only once events are processed, so an opening started by mistake would
        // show up during this wait and not before.
        QTest::qWait(20);
        QVERIFY(!Form2->isVisible());
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // ---- A dropped file ----

    void aDroppedFileOpensInTheEditor_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("mode");
        QTest::newRow("on the main window") << "Form1" << int(kSectorMode);
        QTest::newRow("on the main window, normal mode") << "Form1" << int(kNormalMode);
        QTest::newRow("on the editor") << "HexEditor1" << int(kSectorMode);
        QTest::newRow("on the sector field") << "Edit2" << int(kSectorMode);
        QTest::newRow("on Write to file") << "CheckBox1" << int(kNormalMode);
    }
    void aDroppedFileOpensInTheEditor()
    {
        QFETCH(QString, target);
        QFETCH(int, mode);
        const QByteArray first = PatternBytes(700, 1);
        const QByteArray dropped = PatternBytes(1536, 2);
        // A file is already open when the drop arrives, so the test covers replacing it. This
        // opening always uses sector mode and accounts for the single file dialog counted at the
        // end.
        OpenInHexEditor(app, app.WriteFile("first.bin", first), kSectorMode);
        const QString path = app.WriteFile("dropped.bin", dropped);
        if (mode == kNormalMode)
            Form1->Hexaeditmodenormal1Click();
        ShowMainWindow();
        QWidget* widget = target == "Form1" ? static_cast<QWidget*>(Form1) : Form2->findChild<QWidget*>(target);
        QVERIFY(widget);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const auto data = Urls({QUrl::fromLocalFile(path)});
        QVERIFY(DragAndDrop(widget, data.get()));
        QVERIFY(WaitUntil([&] { return EditFileName == path; }, 3000));
        QCOMPARE(int(ActiveEditMode), mode);
        // Normal mode holds the whole file in the editor, sector mode just the current page: 512
        // of the 1536 bytes.
        QCOMPARE(EditorBytes(), mode == kNormalMode ? dropped : dropped.left(512));
        QCOMPARE(Form2->windowTitle(), mode == kNormalMode ? QString("HexaEditor - size=1536")
                                                           : QString("HexaEditor - size=1536 / sectors=3"));
        QCOMPARE(Form2->Edit2->text(), QString());   // no text dropped into the field
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).size(), 1);   // the first opening's only
    }

    void aDroppedFileMeetsTheOpeningsChecks()
    {
        // The confirmation of a large file in normal mode, and the error box of a file that cannot be
        // opened for writing: as after the dialog of "HexaEdit".
        const QString large = app.SparseFile("large.img", 10000001);
        Form1->Hexaeditmodenormal1Click();
        ShowMainWindow();
        app.dialogs.AnswerConfirm(false);
        auto data = Urls({QUrl::fromLocalFile(large)});
        // The drop counts as accepted although the user then declines: the question belongs to the
        // opening, not to the drag.
        QVERIFY(DragAndDrop(Form1, data.get()));
        QVERIFY(WaitUntil([&] { return app.dialogs.OfKind(ShownBox::Kind::Confirm).size() == 1; }, 3000));
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Confirm)[0].text,
                 QString("file is over 10 mb, are you sure you want to edit it in normal mode?"));
        QTest::qWait(20);
        QVERIFY(!Form2->isVisible());
        QVERIFY(EditFileName.isEmpty());

        const QString locked = app.WriteFile("locked.bin", "abc");
        // Without write permission the opening fails even though the file could be read. This
        // needs an ordinary user account, because root is not held back by file permissions.
        // Normal mode is still on, but three bytes bring up no question, so no answer is scripted.
        QFile::setPermissions(locked, QFile::ReadOwner);
        data = Urls({QUrl::fromLocalFile(locked)});
        QVERIFY(DragAndDrop(Form1, data.get()));
        QVERIFY(WaitUntil([&] { return !app.dialogs.Errors().isEmpty(); }, 3000));
        QCOMPARE(app.dialogs.Errors(), QStringList{"Accès au fichier refusé."});
        QVERIFY(!Form2->isVisible());
    }

    void dragsThatCarryNoSingleLocalFileAreRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("two files") << "two files";
        QTest::newRow("a web address") << "web";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("text only") << "text";
        QTest::newRow("during a copy") << "loop";
    }
    void dragsThatCarryNoSingleLocalFileAreRefused()
    {
        QFETCH(QString, what);
        const QString a = app.WriteFile("a.bin", "abc");
        const QString b = app.WriteFile("b.bin", "def");
        std::unique_ptr<QMimeData> data;
        if (what == "two files")
            data = Urls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        else if (what == "web")
            data = Urls({QUrl("https://example.org/a.bin")});
        else if (what == "folder")
            data = Urls({QUrl::fromLocalFile(app.Path(QString()))});
        else if (what == "loop")
            data = Urls({QUrl::fromLocalFile(a)});
        else {
            // The text is the path of an existing file, so the refusal comes from the kind of data
            // and not from a bad path.
            data = std::make_unique<QMimeData>();
            data->setText(a);
        }
        // Declared outside the condition so that it lasts through both drags. The data of this row
        // is one local file, which would be taken at any other time; the scope alone makes the
        // difference.
        std::unique_ptr<ToolLoopScope> loop;
        if (what == "loop")
            loop = std::make_unique<ToolLoopScope>();   // the "Tools" menu is off: no opening either
        ShowMainWindow();
        QVERIFY(!DragAndDrop(Form1, data.get()));
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QVERIFY(!DragAndDrop(Form2->HexEditor1, data.get()));
        QTest::qWait(20);
        QVERIFY(EditFileName.isEmpty());
        QVERIFY(app.dialogs.shown.isEmpty());
    }
};

// The macro supplies main with a QApplication, which the windows in this process need. The moc
// file must be included after it because the test class, with its Q_OBJECT, is defined in this
// source file and not in a header.
QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
