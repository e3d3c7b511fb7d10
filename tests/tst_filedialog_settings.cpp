// The program keeps no settings, yet Qt's file dialog keeps its state (view mode, folders visited, side
// panel, column widths) in QtProject.conf under the user's configuration folder. The program's dialogs
// keep that state for the run only: one dialog hands it to the next, and nothing is written under the
// home folder. The home and configuration folders are pointed at a folder of the test's own before Qt
// looks them up, so what the dialogs write there is seen.
//
// A run cut short (killed) leaves its folder behind; the next start of the program removes it, and
// only such folders: never a living run's, another user's, or what a link points to. The run that is
// killed is this test program started again with kHoldAFileDialog: a file dialog of the program's
// services, open until the kill.

#include "support/ModalDriver.h"

#include "core/DialogServices.h"
#include "platform/DialogStateFolder.h"
#include "platform/QtDialogServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Where Qt's file dialogs keep their state when nobody redirects it.
QString QtFileDialogSettingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

// Every file and folder under a folder, by its path relative to it.
QStringList Contents(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

constexpr char kHoldAFileDialog[] = "--hold-a-file-dialog";

// The child's part: the folder of the dialogs' state on its standard output, then the dialog, which
// nothing closes.
int HoldAFileDialog(int argc, char** argv)
{
    QApplication application(argc, argv);
    QtDialogServices services;
    QTimer::singleShot(0, [] {
        std::printf("%s\n", qPrintable(QFileInfo(QtFileDialogSettingsFile()).path()));
        std::fflush(stdout);
    });
    FileDialogRequest request;
    services.RunFileDialog(request);
    return 1;
}

// A run of the program's file dialog in a process of its own, with its temporary folder there.
struct DialogRun {
    QProcess process;
    QString folder;   // its dialogs' folder, once it is up

    bool Start(const QString& temporaryFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldAFileDialog)});
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine() && process.waitForReadyRead(20000)) {
        }
        folder = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !folder.isEmpty();
    }
    ~DialogRun()
    {
        process.kill();
        process.waitForFinished();
    }
};

// A folder with a lock file nobody holds, as a run that was killed leaves it.
bool MakeLeftFolder(const QString& path)
{
    QFile lock(path + QStringLiteral("/lock"));
    return QDir().mkpath(path) && lock.open(QIODevice::WriteOnly);
}

}  // namespace

class tst_FileDialogSettings : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QTemporaryDir files_;   // what the dialogs list and choose from
    QString qtDefault_;     // where Qt writes its dialogs' state when left alone

    QString HomeFolder() const { return home_.path() + QStringLiteral("/home"); }
    QString ConfigFolder() const { return home_.path() + QStringLiteral("/config"); }

    // Runs one open dialog on the files' folder through the services: typing a name and confirming it,
    // or cancelling; a step given runs on the dialog first. Returns the chosen name, if any.
    std::optional<QString> RunDialog(QtDialogServices& services, bool confirm,
                                     const std::function<void(QFileDialog*)>& first = {})
    {
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            if (first)
                first(qobject_cast<QFileDialog*>(modal));
            if (confirm)
                ModalDriver::TypeFileName(QStringLiteral("chosen.bin"))(modal);
            else
                ModalDriver::CancelFileDialog()(modal);
        });
        driver.Start();
        FileDialogRequest request;
        request.title = QStringLiteral("Open file 1");
        request.initialDir = files_.path();
        const bool confirmed = services.RunFileDialog(request);
        if (!driver.Done() || !driver.unexpected.isEmpty())
            qWarning("the dialog did not run as scripted: %s", qPrintable(driver.unexpected.join(" | ")));
        return confirmed ? std::optional<QString>(request.fileName) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        QVERIFY(files_.isValid());
        QVERIFY(QDir().mkpath(HomeFolder()));
        qputenv("HOME", QFile::encodeName(HomeFolder()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
        QFile chosen(files_.filePath(QStringLiteral("chosen.bin")));
        QVERIFY(chosen.open(QIODevice::WriteOnly));
        chosen.write("bytes");
        chosen.close();
        // Qt has not looked up the user's settings folder before this point: left alone, the dialogs'
        // state would go into the test's configuration folder.
        qtDefault_ = QtFileDialogSettingsFile();
        QCOMPARE(qtDefault_, ConfigFolder() + QStringLiteral("/QtProject.conf"));
    }

    void aDialogWritesNothingUnderHome_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("a name chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void aDialogWritesNothingUnderHome()
    {
        QFETCH(bool, confirm);
        {
            QtDialogServices services;
            const std::optional<QString> chosen = RunDialog(services, confirm);
            QCOMPARE(chosen.has_value(), confirm);
            if (confirm)
                QCOMPARE(QFileInfo(*chosen).fileName(), QString("chosen.bin"));
            QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
        }
        // Nor once the services are gone.
        QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
        QVERIFY(!QFile::exists(qtDefault_));
    }

    void oneDialogHandsItsStateToTheNext()
    {
        // A person who switches a dialog to the list view finds the next dialog of the run in it, as
        // Qt's dialogs do everywhere.
        QtDialogServices services;
        QFileDialog::ViewMode before = QFileDialog::Detail;
        QVERIFY(RunDialog(services, true, [&](QFileDialog* dialog) {
            before = dialog->viewMode();
            if (auto* list = dialog->findChild<QToolButton*>(QStringLiteral("listModeButton")))
                QTest::mouseClick(list, Qt::LeftButton);
        }));
        QCOMPARE(before, QFileDialog::Detail);
        QFileDialog::ViewMode next = QFileDialog::Detail;
        QVERIFY(!RunDialog(services, false, [&](QFileDialog* dialog) { next = dialog->viewMode(); }));
        QCOMPARE(next, QFileDialog::List);
        QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
    }

    void theRunsStateGoesWithTheServices()
    {
        // From their first dialog on, the state is in a folder of the services' own; when they go, the
        // folder goes and Qt's own place is back. Services that showed no file dialog made nothing.
        QString during;
        {
            QtDialogServices services;
            {
                ModalDriver driver;   // a box first, no file dialog yet
                driver.Then(ModalDriver::ClickButton(QStringLiteral("OK")));
                driver.Start();
                services.ShowMessage(QStringLiteral("Merge done"));
                QVERIFY(driver.Done());
            }
            QCOMPARE(QtFileDialogSettingsFile(), qtDefault_);
            QVERIFY(RunDialog(services, true));
            during = QtFileDialogSettingsFile();
            QVERIFY(during != qtDefault_);
            QVERIFY2(QFile::exists(during), qPrintable(during));
            QVERIFY(!during.startsWith(home_.path()));
            QCOMPARE(QFileInfo(QFileInfo(during).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());   // a folder only the user can read
        }
        QVERIFY(!QFileInfo::exists(QFileInfo(during).path()));
        QCOMPARE(QtFileDialogSettingsFile(), qtDefault_);

        // A new run starts from Qt's defaults: the list view of the last test is not remembered.
        QtDialogServices services;
        QFileDialog::ViewMode mode = QFileDialog::List;
        QVERIFY(!RunDialog(services, false, [&](QFileDialog* dialog) { mode = dialog->viewMode(); }));
        QCOMPARE(mode, QFileDialog::Detail);
    }

    void aStartRemovesTheFolderOfAKilledRun()
    {
        // Two runs of the dialogs; one is killed. The program's next start removes the killed run's
        // folder and leaves the living one's.
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        DialogRun killed, living;
        QVERIFY(killed.Start(temporary.path()));
        QVERIFY(living.Start(temporary.path()));
        QVERIFY(killed.folder.startsWith(temporary.path() + QStringLiteral("/tessevo-dialogs-")));
        QVERIFY(living.folder.startsWith(temporary.path() + QStringLiteral("/tessevo-dialogs-")));
        QVERIFY(killed.folder != living.folder);
        killed.process.kill();
        QVERIFY(killed.process.waitForFinished());
        QVERIFY(QFileInfo(killed.folder).isDir());   // the kill left it

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false;tessevo.startup.debug=true"));
        program.setProcessEnvironment(environment);
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(TESSEVO_PROGRAM), QStringList());
        QString said;
        while (!said.contains(QStringLiteral("removed:")) && program.waitForReadyRead(20000))
            said += QString::fromLocal8Bit(program.readAllStandardError());
        program.kill();
        program.waitForFinished();
        QVERIFY2(said.contains(QStringLiteral("removed: 1")), qPrintable(said));
        QVERIFY(!QFileInfo::exists(killed.folder));
        QVERIFY(QFileInfo(living.folder).isDir());
    }

    void aStartRemovesOnlyFoldersOfEndedRuns_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a folder whose lock nobody holds") << "ended" << true;
        QTest::newRow("a folder whose lock is held") << "held" << false;
        QTest::newRow("this run's own folder") << "own" << false;
        QTest::newRow("a folder without a lock file") << "no lock" << false;
        QTest::newRow("a link to a left folder") << "link" << false;
        QTest::newRow("a lock file that is a link") << "lock link" << false;
        QTest::newRow("a plain file") << "file" << false;
        QTest::newRow("another user's left folder") << "other user" << false;
    }
    void aStartRemovesOnlyFoldersOfEndedRuns()
    {
        QFETCH(QString, what);
        QFETCH(bool, removed);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString name = temporary.filePath(QStringLiteral("tessevo-dialogs-abc123"));
        const QString elsewhere = temporary.filePath(QStringLiteral("elsewhere"));   // no dialog folder's name
        int held = -1;
        std::optional<DialogStateFolder> own;
        if (what == "ended" || what == "held" || what == "other user") {
            QVERIFY(MakeLeftFolder(name));
            if (what == "held") {
                held = ::open(QFile::encodeName(name + QStringLiteral("/lock")).constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
            }
            if (what == "other user") {
                if (::geteuid() != 0)
                    QSKIP("only root gives a folder to another user");
                for (const QString& path : {name + QStringLiteral("/lock"), name})
                    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            }
        } else if (what == "own") {
            const QByteArray before = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(temporary.path()));
            own.emplace();
            qputenv("TMPDIR", before);
            QVERIFY(own->IsValid());
            QVERIFY(own->Path().startsWith(temporary.filePath(QStringLiteral("tessevo-dialogs-"))));
            QVERIFY(QFileInfo::exists(own->Path() + QStringLiteral("/lock")));
        } else if (what == "no lock") {
            QVERIFY(QDir().mkpath(name));
        } else if (what == "link") {
            QVERIFY(MakeLeftFolder(elsewhere));
            QVERIFY(QFile::link(elsewhere, name));
        } else if (what == "lock link") {
            QVERIFY(QDir().mkpath(name));
            QFile target(elsewhere);
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.close();
            QVERIFY(QFile::link(elsewhere, name + QStringLiteral("/lock")));
        } else if (what == "file") {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = own ? own->Path() : name;
        QCOMPARE(RemoveLeftDialogStateFolders(temporary.path()), removed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path), !removed);
        // What a link names stays.
        if (what == "link")
            QVERIFY(QFileInfo(name).isSymLink() && QFileInfo::exists(elsewhere + QStringLiteral("/lock")));
        if (what == "lock link")
            QVERIFY(QFileInfo(name + QStringLiteral("/lock")).isSymLink() && QFileInfo::exists(elsewhere));
        if (held >= 0)
            ::close(held);
        if (own) {
            own.reset();   // a run's end removes its folder
            QVERIFY(!QFileInfo::exists(path));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kHoldAFileDialog) == 0)
        return HoldAFileDialog(argc, argv);
    QApplication application(argc, argv);
    tst_FileDialogSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filedialog_settings.moc"
