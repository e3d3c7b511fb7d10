// The hex editor never loses the file: one backup per opening, write-backs that fail (at the backup, in
// the middle of the write, at the flush or the close) and the retry after them, write-backs killed at any
// moment and the opening after them, files another program changed behind the editor's back, the
// question before edits not written are dropped, and Ctrl+S.

#include "support/AppFixture.h"
#include "support/FaultyMedium.h"
#include "support/FaultySystem.h"
#include "support/HexEditSupport.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "core/IoStatus.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/Application.h"
#include "platform/QtCatalogue.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

constexpr char kChildVariable[] = "TESSEVO_SAVING_CHILD";
constexpr qsizetype kChildFileSize = 16 << 20;
constexpr qsizetype kChildStride = 4096;

// The file as the killed child program leaves it after its first and after its second save: the first
// changes one byte in every 4 KiB, the second one more in the middle of each.
QByteArray AfterChildSave(const QByteArray& original, int saves)
{
    QByteArray bytes = original;
    for (qsizetype at = 0; at < bytes.size(); at += kChildStride) {
        bytes[at] = char(~bytes[at]);
        if (saves >= 2)
            bytes[at + kChildStride / 2] = char(~bytes[at + kChildStride / 2]);
    }
    return bytes;
}

// The child: loads folder/disk.img, changes a byte in every 4 KiB, says "ready", then saves, changes one
// more byte in each 4 KiB and saves again, as two write-backs of one opening; the test kills it on the
// way.
int RunSavingChild(const QString& folder)
{
    const QString path = folder + QStringLiteral("/disk.img");
    ByteModel model;
    if (!model.Load(path))
        return 2;
    auto edit = [&model](qsizetype first) {
        for (std::int64_t at = first; at < model.Size(); at += kChildStride) {
            const std::uint8_t flipped = std::uint8_t(~model.At(at));
            model.Overwrite(at, &flipped, 1);
        }
    };
    edit(0);
    std::puts("ready");
    std::fflush(stdout);
    try {
        model.Save(path, true, QStringLiteral(".bak"));
        edit(kChildStride / 2);
        model.Save(path, true, QStringLiteral(".bak"));
    } catch (const Failure&) {
        return 3;
    }
    std::puts("done");
    std::fflush(stdout);
    return 0;
}

constexpr char kHoldingChildVariable[] = "TESSEVO_HOLDING_CHILD";

// The other running copy of the program: opens the file, changes its first byte, saves (so its backup
// is made), says "saved" and keeps the file open until its input ends.
int RunHoldingChild(const QString& path)
{
    ByteModel model;
    if (!model.Load(path))
        return 2;
    const std::uint8_t flipped = std::uint8_t(~model.At(0));
    model.Overwrite(0, &flipped, 1);
    try {
        model.Save(path, true, QStringLiteral(".bak"));
    } catch (const Failure&) {
        return 3;
    }
    std::puts("saved");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

QStringList FolderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}

QString Text(int code) { return ErrorBoxText(IoErrorMessage(code)); }

// Opens a fifo for reading after three seconds unless stopped first, so that a writer waiting at it
// goes on: Stop() tells whether one had to be let go (a program that waits at a fifo freezes its window).
class FifoWatch {
public:
    explicit FifoWatch(const QString& fifo) : path_(QFile::encodeName(fifo))
    {
        if (!path_.isEmpty())
            thread_ = std::thread([this] { Run(); });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;
    bool Stop()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return freed_;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (wake_.wait_for(hold, std::chrono::seconds(3), [this] { return stop_; }))
            return;
        fd_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
        freed_ = true;
    }

    QByteArray path_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool freed_ = false;
    int fd_ = -1;
    std::thread thread_;
};

}  // namespace

class tst_HexEditSafeSave : public QObject {
    Q_OBJECT
    AppFixture app;
    std::unique_ptr<FaultyMedium> medium;   // a real medium a test saves on, unmounted after the windows go

    static THexEditor* Editor() { return Form2->HexEditor1; }
    QString Backup() const { return app.Path(QStringLiteral("disk.bak")); }
    QString Mark() const { return UnfinishedMarkName(Backup()); }
    QStringList Entries() const { return FolderEntries(app.Folder().Root()); }

    // Types two hexadecimal digits at an offset of the editor.
    static void TypeByteAt(std::int64_t offset, const char* digits)
    {
        Editor()->SetSelStart(offset);
        TypeInEditor(QString::fromLatin1(digits));
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup()
    {
        app.TearDown();   // closes the file before a medium it lies on goes
        medium.reset();
    }

    // A write-back that fails: the box says why, the file is written wholly or the opening's backup
    // holds it as it was, and the next write-back (once the medium works again) writes everything,
    // never remakes the backup, and takes the mark away.
    void failedWriteBackThenRetry_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("touched");       // the file was written in part before the failure
        QTest::addColumn<bool>("undoFirst");     // the edits taken back before the retry
        QTest::newRow("backup copy, full disk") << "backup full" << int(IoCode::DiskFull) << false << false;
        QTest::newRow("backup copy, unreadable file") << "backup read" << int(IoCode::MediumError) << false << false;
        QTest::newRow("backup flush") << "backup sync" << int(IoCode::MediumError) << false << false;
        QTest::newRow("first write") << "write 0" << int(IoCode::MediumError) << true << false;
        QTest::newRow("middle write") << "write 40000" << int(IoCode::MediumError) << true << false;
        QTest::newRow("middle write, full disk") << "full 40000" << int(IoCode::DiskFull) << true << false;
        QTest::newRow("middle write, then undone") << "write 40000" << int(IoCode::MediumError) << true << true;
        QTest::newRow("flush of the file") << "sync" << int(IoCode::MediumError) << true << false;
        QTest::newRow("close of the file") << "close" << int(IoCode::MediumError) << true << false;
    }
    void failedWriteBackThenRetry()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(bool, touched);
        QFETCH(bool, undoFirst);
        const QByteArray original = PatternBytes(100000);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(10, "ab");
        TypeByteAt(70000, "cd");
        QByteArray expected = original;
        expected[10] = char(0xAB);
        expected[70000] = char(0xCD);
        QCOMPARE(app.ReadFile(path), original);
        Form2->CheckBox1->setChecked(true);
        {
            FaultySystem system;
            if (fault == "backup full")
                system.DiskFullAt(Backup(), 1000);
            else if (fault == "backup read")
                system.FailReads(path, 50000, 10);
            else if (fault == "backup sync")
                system.FailSync(Backup());
            else if (fault.startsWith("write "))
                system.FailWritesFrom(path, fault.mid(6).toLongLong());
            else if (fault.startsWith("full "))
                system.DiskFullAt(path, fault.mid(5).toLongLong());
            else if (fault == "sync")
                system.FailSync(path);
            else
                system.FailClose(path);
            KeyInEditor(Qt::Key_Shift);
            QCOMPARE(app.dialogs.Errors(), QStringList{Text(code)});
            QCOMPARE(system.OpenFiles(), touched ? 1 : 0);   // the backup made stays held by the opening
        }
        app.dialogs.Clear();
        // What the failure left: the content at the opening is whole, in the file or in its backup.
        if (!touched)
            QCOMPARE(app.ReadFile(path), original);
        QCOMPARE(app.Exists(QStringLiteral("disk.bak")), touched);
        if (touched)
            QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        QCOMPARE(QFileInfo::exists(Mark()), touched);
        QVERIFY(Editor()->Modified());
        QVERIFY(Editor()->IsChanged(10) && Editor()->IsChanged(70000));
        QStringList left{QStringLiteral("disk.img")};
        if (touched)
            left << QFileInfo(Mark()).fileName() << QStringLiteral("disk.bak");
        left.sort();
        QCOMPARE(Entries(), left);

        // The retry: with the edits, or after taking them back (each undo's key release writes back).
        if (undoFirst) {
            while (Editor()->CanUndo())
                KeyInEditor(Qt::Key_Z, Qt::ControlModifier);
            expected = original;
        } else {
            KeyInEditor(Qt::Key_Shift);
        }
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        QVERIFY(!Editor()->Modified());
        QCOMPARE(Entries(), (QStringList{QStringLiteral("disk.bak"), QStringLiteral("disk.img")}));

        // A later edit of the same opening keeps the backup as it is.
        TypeByteAt(500, "ee");
        expected[500] = char(0xEE);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
    }

    // Typing two digits makes the backup once, at the first key release: the second digit's release
    // leaves it holding the file as it was opened. A new opening starts again.
    void oneBackupPerOpening()
    {
        const QByteArray original = PatternBytes(3000);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(0x31, "94");
        QByteArray edited = original;
        edited[0x31] = char(0x94);
        QCOMPARE(app.ReadFile(path), edited);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        TypeByteAt(2999, "77");
        edited[2999] = char(0x77);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);

        OpenInHexEditor(app, path, kNormalMode);
        KeyInEditor(Qt::Key_End);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);   // no change yet: no new backup
        TypeByteAt(1, "55");
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), edited);   // the file as this opening found it
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // Temporary copies of a backup that a killed save left beside it go at the next backup; names that
    // only look alike stay.
    void leftOverTemporaryCopiesGo()
    {
        const QString path = app.WriteFile(QStringLiteral("disk.img"), PatternBytes(5000));
        app.WriteFile(QStringLiteral(".disk.bak.tmpAb12Cd"), QByteArray(4000, 'x'));
        app.WriteFile(QStringLiteral(".disk.bak.tmp123456"), QByteArray(10, 'y'));
        app.WriteFile(QStringLiteral(".disk.bak.tmpABC"), QByteArray("not ours"));
        app.WriteFile(QStringLiteral(".other.bak.tmpAb12Cd"), QByteArray("another file's"));
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(3, "01");
        QCOMPARE(Entries(), (QStringList{QStringLiteral(".disk.bak.tmpABC"), QStringLiteral(".other.bak.tmpAb12Cd"),
                                         QStringLiteral("disk.bak"), QStringLiteral("disk.img")}));
    }

    // The program killed (SIGKILL) at random moments of two write-backs of one opening, many times: the
    // file as it was opened is always whole on disk, in the file or its backup; without a mark the file
    // is one of the three whole states; with a mark, the next opening says so and never replaces that
    // backup; left-over temporary copies go at the next save.
    void killedWriteBackLosesNothing()
    {
        const QByteArray original = PatternBytes(kChildFileSize, 3);
        const QByteArray first = AfterChildSave(original, 1), second = AfterChildSave(original, 2);
        auto startChild = [&](const QString& folder) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildVariable), folder);
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(), QStringList());
            if (!child->waitForStarted(10000) || !child->waitForReadyRead(20000)
                || !child->readLine().startsWith("ready"))
                return std::unique_ptr<QProcess>();
            return child;
        };
        // How long the two saves take here, without a kill.
        const QString timing = app.Path(QStringLiteral("timing"));
        QVERIFY(QDir().mkpath(timing));
        app.WriteFile(QStringLiteral("timing/disk.img"), original);
        QElapsedTimer clock;
        std::unique_ptr<QProcess> child = startChild(timing);
        QVERIFY(child);
        clock.start();
        QVERIFY(child->waitForFinished(60000));
        const qint64 saving = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
        QCOMPARE(child->exitCode(), 0);
        QCOMPARE(QFile(timing + QStringLiteral("/disk.img")).size(), kChildFileSize);

        std::mt19937 rng(20261226u);
        int marked = 0, whole = 0;
        Form2->CheckBox1->setChecked(true);
        for (int run = 0; run < 24; ++run) {
            const QString folder = app.Path(QStringLiteral("run%1").arg(run));
            QVERIFY(QDir().mkpath(folder));
            const QString path = folder + QStringLiteral("/disk.img");
            const QString backup = folder + QStringLiteral("/disk.bak");
            const QString mark = UnfinishedMarkName(backup);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(original) == original.size());
            file.close();
            child = startChild(folder);
            QVERIFY2(child, qPrintable(QStringLiteral("run %1: the child did not start").arg(run)));
            const qint64 wait = std::uniform_int_distribution<qint64>(0, saving * 11 / 10)(rng);
            ::usleep(useconds_t(wait));
            ::kill(pid_t(child->processId()), SIGKILL);
            QVERIFY(child->waitForFinished(20000));

            auto read = [](const QString& name) {
                QFile f(name);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            };
            const QByteArray onDisk = read(path);
            const QByteArray backupBytes = read(backup);
            const bool hasMark = QFileInfo::exists(mark);
            const QString where = QStringLiteral("run %1, killed after %2 µs").arg(run).arg(wait);
            QVERIFY2(onDisk == original || backupBytes == original, qPrintable(where + ": the opening's content is lost"));
            if (hasMark) {
                ++marked;
            } else {
                ++whole;
                QVERIFY2(onDisk == original || onDisk == first || onDisk == second,
                         qPrintable(where + ": a file left part old, part new without a mark"));
            }

            // The next opening.
            app.dialogs.Clear();
            OpenInHexEditor(app, path, kNormalMode, 1);   // over 10,000,000 bytes: the confirmation first
            const bool warned = hasMark && QFileInfo::exists(backup);
            QCOMPARE(app.dialogs.Messages().size(), warned ? 1 : 0);
            TypeByteAt(1, "5a");
            QCOMPARE(app.dialogs.Errors(), QStringList());
            QByteArray now = onDisk;
            now[1] = char(0x5A);
            QCOMPARE(read(path), now);
            QCOMPARE(read(backup), warned ? backupBytes : onDisk);   // a kept backup stays as it was
            QCOMPARE(QFileInfo::exists(mark), warned);
            QStringList expected{QStringLiteral("disk.bak"), QStringLiteral("disk.img")};
            if (warned)
                expected << QFileInfo(mark).fileName();
            expected.sort();
            QCOMPARE(FolderEntries(folder), expected);   // no temporary copy left either
        }
        qInfo("%d kills left a mark, %d a whole file (two saves take %lld µs here)", marked, whole, saving);
    }

    // A file another program changed after a write-back (replaced, grown, cut, touched): in normal mode
    // the next write-back writes nothing and says so, the backup stays; a new opening works on the file
    // as it is now. In sector mode a page is written into the file as it is, but never at or past its
    // end.
    void changedBehindTheEditorsBack_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        for (const char* change : {"replaced", "grown", "cut", "touched"})
            QTest::addRow("normal mode, %s", change) << kNormalMode << QString::fromLatin1(change) << true;
        QTest::newRow("sector mode, cut before the page") << kSectorMode << "cut 1000" << true;
        QTest::newRow("sector mode, cut inside the page") << kSectorMode << "cut 5124" << true;
        QTest::newRow("sector mode, cut after the byte") << kSectorMode << "cut 5126" << false;
        QTest::newRow("sector mode, grown") << kSectorMode << "grown" << false;
        QTest::newRow("sector mode, replaced") << kSectorMode << "replaced" << false;
    }
    void changedBehindTheEditorsBack()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(QString, change);
        QFETCH(bool, refused);
        const QByteArray original = PatternBytes(8192);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, mode);
        Form2->CheckBox1->setChecked(true);
        if (mode == kSectorMode)
            Form2->ScrollBar1->setValue(10);   // bytes 5120 to 5631
        TypeByteAt(1, "11");
        QByteArray mine = original;
        mine[qsizetype(mode == kSectorMode ? 5121 : 1)] = char(0x11);
        QCOMPARE(app.ReadFile(path), mine);

        QByteArray theirs = mine;
        if (change == "replaced") {
            theirs = PatternBytes(8192, 9);
            app.WriteFile(QStringLiteral("new.img"), theirs);
            QCOMPARE(::rename(QFile::encodeName(app.Path(QStringLiteral("new.img"))).constData(), QFile::encodeName(path).constData()), 0);
        } else if (change == "grown") {
            theirs += QByteArray(65536, 'G');
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(65536, 'G'));
        } else if (change.startsWith("cut")) {
            const qsizetype size = change == "cut" ? 1000 : change.mid(4).toLongLong();
            theirs.truncate(size);
            QVERIFY(QFile::resize(path, size));
        } else {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 42}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        TypeByteAt(5, "a");   // one key release: in sector mode it writes the byte before the cursor
        const qsizetype written = mode == kSectorMode ? 5124 : 5;
        if (refused) {
            const QString refusal = Text(mode == kSectorMode ? IoCode::CutElsewhere : IoCode::ChangedElsewhere);
            QCOMPARE(app.dialogs.Errors(), QStringList{refusal});
            QCOMPARE(app.ReadFile(path), theirs);
            // Said once for that change: the keys typed after it write nothing and ask nothing, Home,
            // Shift and Control included; the edits stay in the editor.
            TypeInEditor(QStringLiteral("bcd"));
            KeyInEditor(Qt::Key_Home);
            KeyInEditor(Qt::Key_Shift);
            KeyInEditor(Qt::Key_Control);
            QCOMPARE(app.dialogs.Errors(), QStringList{refusal});
            QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Confirm).isEmpty());
            QCOMPARE(app.ReadFile(path), theirs);
            QVERIFY(Editor()->IsChanged(5));
            // Ctrl+S asks for the write itself, and is told again.
            Form2->Save1->trigger();
            QCOMPARE(app.dialogs.Errors(), (QStringList{refusal, refusal}));
            QCOMPARE(app.ReadFile(path), theirs);
            app.dialogs.Clear();
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList());
            theirs[written] = char(Editor()->GetMemory(4));
            QCOMPARE(app.ReadFile(path), theirs);
        }
        if (mode == kSectorMode) {
            QVERIFY(!app.Exists(QStringLiteral("disk.bak")));
            return;
        }
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        QVERIFY(Editor()->Modified());

        // The person opens it again (dropping the edits the box kept from the file): the file as it is
        // now is the one edited and backed up.
        app.dialogs.Clear();
        app.dialogs.AnswerSaveQuestion(DialogServices::SaveChoice::Discard);
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(app.dialogs.ScriptUsedUp());
        QCOMPARE(Editor()->ByteCount(), qint64(theirs.size()));
        TypeByteAt(0, "ff");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QByteArray expected = theirs;
        expected[0] = char(0xFF);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), theirs);
    }

    // A file another program changes while it is open in normal mode: the part shown before stays as
    // read, a part not read yet is not shown from the other version (it stays "??") and a box says so
    // once; a new opening shows the file as it is.
    void pagesOfAnotherVersionAreNeverShown()
    {
        const QByteArray original = PatternBytes(4 << 20, 1);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        Form2->show();
        OpenInHexEditor(app, path, kNormalMode);
        Editor()->grab();   // the first rows read and shown
        QByteArray theirs = PatternBytes(4 << 20, 8);
        QTest::qSleep(20);   // past the file system's clock tick: the change takes another time
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(theirs), theirs.size());
        }
        QCOMPARE(Editor()->GetMemory(5), std::uint8_t(original[5]));
        KeyInEditor(Qt::Key_End, Qt::ControlModifier);
        Editor()->grab();
        QVERIFY(Editor()->IsUnreadable(Editor()->ByteCount() - 1));
        QVERIFY(WaitUntil([&] { return !app.dialogs.Messages().isEmpty(); }));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral(
            "%1 a été modifié par un autre programme depuis son ouverture : les parties qui n'étaient pas encore "
            "affichées restent illisibles (?\?). Rouvrez-le pour voir son contenu actuel.").arg(path)});
        KeyInEditor(Qt::Key_Home, Qt::ControlModifier);
        Editor()->grab();
        QTest::qWait(20);
        QCOMPARE(app.dialogs.Messages().size(), 1);   // once

        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(Editor()->GetMemory(Editor()->ByteCount() - 1), std::uint8_t(theirs.back()));
        QVERIFY(!Editor()->IsUnreadable(Editor()->ByteCount() - 1));
    }

    // Closing the hex editor window, closing the main window or opening another file while normal-mode
    // edits are not written asks first; each answer does what it says.
    void questionBeforeEditsAreDropped_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        const char* answers[] = {"save", "discard", "cancel"};
        for (const char* action : {"close the editor window", "close the main window", "open another file"})
            for (int answer = 0; answer < 3; ++answer)
                QTest::addRow("%s, %s", action, answers[answer]) << QString::fromLatin1(action) << answer;
    }
    void questionBeforeEditsAreDropped()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        const auto choice = std::array{DialogServices::SaveChoice::Save, DialogServices::SaveChoice::Discard,
                                       DialogServices::SaveChoice::Cancel}[std::size_t(answer)];
        Form1->show();
        const QByteArray original = PatternBytes(3000);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        const QString other = app.WriteFile(QStringLiteral("other.img"), PatternBytes(700, 1));
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(Form2->isVisible());
        TypeByteAt(7, "99");
        QByteArray edited = original;
        edited[7] = char(0x99);
        app.dialogs.AnswerSaveQuestion(choice);
        if (action == "close the editor window")
            Form2->close();
        else if (action == "close the main window")
            Form1->close();
        else
            OpenInHexEditor(app, other, kNormalMode);
        QVERIFY(app.dialogs.ScriptUsedUp());
        const QList<ShownBox> questions = app.dialogs.OfKind(ShownBox::Kind::SaveQuestion);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].caption, ApplicationTitle());
        QCOMPARE(questions[0].text, QStringLiteral("Les modifications de %1 ne sont pas écrites dans le fichier. "
                                                   "Voulez-vous les enregistrer ?").arg(path));
        QCOMPARE(app.ReadFile(path), answer == 0 ? edited : original);
        QCOMPARE(app.Exists(QStringLiteral("disk.bak")), answer == 0);
        const bool goneOn = answer != 2;
        if (action == "close the editor window")
            QCOMPARE(Form2->isVisible(), !goneOn);
        else if (action == "close the main window")
            QCOMPARE(ApplicationTerminated(), goneOn);
        else
            QCOMPARE(Editor()->DataFileName(), goneOn ? other : path);
        QCOMPARE(app.dialogs.Errors(), QStringList());

        // The same edits are not asked about twice; new ones are.
        if (answer == 1 && action == "close the editor window") {
            app.dialogs.Clear();
            Form1->close();
            QVERIFY(app.dialogs.OfKind(ShownBox::Kind::SaveQuestion).isEmpty());
        }
    }

    // Nothing to ask: edits written with "Write to file", sector mode, nothing open; a save that fails
    // at the question keeps the window and the edits.
    void questionOnlyWhenEditsWouldBeLost()
    {
        const QString path = app.WriteFile(QStringLiteral("disk.img"), PatternBytes(3000));
        Form2->show();
        Form2->close();
        OpenInHexEditor(app, path, kNormalMode);
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(7, "99");
        Form2->close();
        Form2->show();
        OpenInHexEditor(app, path, kSectorMode);
        Form2->CheckBox1->setChecked(false);
        TypeByteAt(7, "88");   // sector mode: a page change drops such edits by design, with no question
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::SaveQuestion).isEmpty());
        QVERIFY(app.dialogs.unexpected.isEmpty());

        TypeByteAt(8, "77");
        QVERIFY(QFile::resize(path, 2000));   // another program cut it: the save is refused
        app.dialogs.AnswerSaveQuestion(DialogServices::SaveChoice::Save);
        Form2->close();
        QCOMPARE(app.dialogs.Errors(), QStringList{Text(IoCode::ChangedElsewhere)});
        QVERIFY(Form2->isVisible());
        QVERIFY(Editor()->Modified());
    }

    // The real question box, driven as a person would: Qt's standard buttons in French.
    void realQuestionBox()
    {
        std::unique_ptr<QTranslator> catalogue(InstallQtFrenchCatalogue());
        if (!catalogue)
            QSKIP("Qt's French catalogue (qt6-translations-l10n) is not installed");
        const QString path = app.WriteFile(QStringLiteral("disk.img"), PatternBytes(3000));
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(7, "99");
        QtDialogServices real;
        SetDialogs(&real);
        QStringList captions;
        ModalDriver driver;
        driver.Then([&captions](QWidget* modal) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                if (button->isVisible())
                    captions << button->text().remove(u'&');
            ModalDriver::Button(modal, QStringLiteral("Annuler"))->click();
        });
        driver.Start();
        Form2->close();
        SetDialogs(&app.dialogs);
        QVERIFY(driver.Done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join('\n')));
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("Annuler"), QStringLiteral("Enregistrer"), QStringLiteral("Ne pas enregistrer")}));
        QVERIFY(Form2->isVisible());
        QVERIFY(Editor()->Modified());
    }

    // Ctrl+S writes the edits back whether "Write to file" is ticked or not: the whole file's changes
    // with the backup in normal mode, every changed byte of the page in sector mode.
    void ctrlSWritesTheEdits_data()
    {
        QTest::addColumn<std::uint8_t>("mode");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("normal mode") << kNormalMode << false;
        QTest::newRow("sector mode") << kSectorMode << false;
        QTest::newRow("sector mode, Write to file ticked") << kSectorMode << true;
    }
    void ctrlSWritesTheEdits()
    {
        QFETCH(std::uint8_t, mode);
        QFETCH(bool, ticked);
        const QByteArray original = PatternBytes(2048);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, mode);
        const qsizetype base = mode == kSectorMode ? 1024 : 0;
        if (mode == kSectorMode)
            Form2->ScrollBar1->setValue(2);
        Form2->CheckBox1->setChecked(ticked);
        TypeByteAt(3, "12");
        TypeByteAt(200, "34");
        TypeByteAt(511, "56");   // the page's last byte: the cursor cannot move past it
        QVERIFY(QTest::qWaitForWindowActive(Form2));   // a window's shortcut goes to the active window
        QByteArray expected = original;
        expected[base + 3] = char(0x12);
        expected[base + 200] = char(0x34);
        expected[base + 511] = char(0x56);
        QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(Editor()->GetMemory(511), std::uint8_t(0x56));   // no 's' typed into the editor
        QCOMPARE(app.Exists(QStringLiteral("disk.bak")), mode == kNormalMode);
        if (mode == kNormalMode) {
            QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
            QVERIFY(!Editor()->Modified());
        }
    }

    // Two openings of one file: one opened it and saved, so its backup holds the file as it found it,
    // and it is still open (in another running copy of the program, or in this one). The window opens
    // the file after that save: its own backup never replaces the other opening's, it takes the next
    // name and a box says so. Once the other opening is closed, the next opening's backup takes the
    // backup's own name again, as every new opening does.
    void anotherOpeningsBackupIsKept_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("another running copy of the program") << true;
        QTest::newRow("another opening in this one") << false;
    }
    void anotherOpeningsBackupIsKept()
    {
        QFETCH(bool, otherProgram);
        const QByteArray original = PatternBytes(5000, 2);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        QByteArray theirs = original;
        theirs[0] = char(~original[0]);
        QProcess child;
        auto other = std::make_unique<ByteModel>();
        if (otherProgram) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kHoldingChildVariable), path);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForStarted(10000) && child.waitForReadyRead(20000));
            QVERIFY(child.readLine().startsWith("saved"));
        } else {
            QVERIFY(other->Load(path));
            QVERIFY(other->Overwrite(0, reinterpret_cast<const std::uint8_t*>(theirs.constData()), 1));
            other->Save(path, true, QStringLiteral(".bak"));
        }
        QCOMPARE(app.ReadFile(path), theirs);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);

        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(app.dialogs.Messages(), QStringList());
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(100, "42");
        QByteArray mine = theirs;
        mine[100] = char(0x42);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.ReadFile(path), mine);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);   // the file as the other opening found it
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak~2")), theirs);   // the file as this one found it
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral(
            "La copie de sauvegarde de %1 est faite dans %2~2, car %2 est celle d'une autre ouverture de ce fichier, "
            "encore en cours : elle reste telle quelle.").arg(path, Backup())});
        TypeByteAt(101, "43");   // a later save of the same opening says nothing more
        mine[101] = char(0x43);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak~2")), theirs);

        // The other opening ends: its backup is replaced by the next opening's, as any backup is.
        if (otherProgram) {
            child.closeWriteChannel();
            QVERIFY(child.waitForFinished(20000));
            QCOMPARE(child.exitCode(), 0);
        } else {
            other.reset();
        }
        app.dialogs.Clear();
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(102, "44");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), mine);
        QCOMPARE(Entries(), (QStringList{QStringLiteral("disk.bak"), QStringLiteral("disk.bak~2"), QStringLiteral("disk.img")}));
    }

    // A save cut short after its backup took the next name (another file's mark stands beside
    // disk.bak): the next opening finds it there, says so, and keeps that backup as it is.
    void cutShortUnderTheNextBackupName()
    {
        const QByteArray original = PatternBytes(5000, 3);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        app.WriteFile(QStringLiteral("disk.bak"), QByteArray("disk.iso as it was"));
        app.WriteFile(QFileInfo(Mark()).fileName(), QFile::encodeName(app.Path(QStringLiteral("disk.iso"))) + '\n');
        const QString backup = app.Path(QStringLiteral("disk.bak~2"));
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(5, "ab");
        Form2->CheckBox1->setChecked(true);
        {
            FaultySystem system;
            system.FailWritesFrom(path, 0);
            KeyInEditor(Qt::Key_Shift);
        }
        QCOMPARE(app.dialogs.Errors(), QStringList{Text(IoCode::MediumError)});
        QCOMPARE(app.dialogs.Messages().size(), 1);   // where the backup went
        QCOMPARE(app.ReadFile(backup), original);
        QVERIFY(QFileInfo::exists(UnfinishedMarkName(backup)));

        app.dialogs.Clear();
        app.dialogs.AnswerSaveQuestion(DialogServices::SaveChoice::Discard);
        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral(
            "La dernière écriture de %1 a été interrompue : le fichier peut mêler l'ancien et le nouveau contenu. Sa "
            "copie %2 est gardée telle quelle et ne sera pas remplacée tant que %3 existe.")
            .arg(path, backup, UnfinishedMarkName(backup))});
        app.dialogs.Clear();
        TypeByteAt(6, "cd");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.dialogs.Messages(), QStringList());   // its own backup, kept: nothing to tell
        QCOMPARE(app.ReadFile(backup), original);
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), QByteArray("disk.iso as it was"));
        QVERIFY(QFileInfo::exists(UnfinishedMarkName(backup)));
    }

    // Two openings of one file saving at once: while the window copies the file to its backup, the
    // other opening makes its own backup under that name (and writes the file, or is about to). The
    // other's copy in the making is left alone. When the other wrote the file, the window's save says
    // what happened (another program changed the file), writes nothing and leaves no copy behind; when
    // it did not yet, the window's backup takes the next name, as it does beside any backup another
    // opening holds, and its save goes through. Either way the backup holds the file as both found it.
    void twoOpeningsSavingAtOnce_data()
    {
        QTest::addColumn<bool>("otherWrites");
        QTest::newRow("the other opening writes the file") << true;
        QTest::newRow("the other opening has only made its backup") << false;
    }
    void twoOpeningsSavingAtOnce()
    {
        QFETCH(bool, otherWrites);
        const QByteArray original = PatternBytes(300000, 4);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, kNormalMode);
        ByteModel other;
        QVERIFY(other.Load(path));
        const std::uint8_t theirByte = 0x99;
        QVERIFY(other.Overwrite(7, &theirByte, 1));
        TypeByteAt(200000, "42");
        QByteArray theirs = original, mine = original;
        theirs[7] = char(theirByte);
        mine[200000] = char(0x42);
        BackupHold othersBackup;
        {
            FaultySystem system;
            RefuseSystemCopies();
            system.FreeSpace(std::int64_t(1) << 40);   // and no clone: the copy goes through writes
            bool saving = false, saved = false;
            system.BeforeWrite([&](const QString& file, std::int64_t, std::int64_t) {
                if (saving || saved || file != Backup())
                    return;
                saving = true;
                if (otherWrites)
                    other.Save(path, true, QStringLiteral(".bak"));
                else
                    othersBackup = CopyToBackup(path, Backup());
                saved = true;
            });
            Form2->CheckBox1->setChecked(true);
            KeyInEditor(Qt::Key_Shift);
            QVERIFY(saved);
        }
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        if (otherWrites) {
            QCOMPARE(app.dialogs.Errors(), QStringList{Text(IoCode::ChangedElsewhere)});
            QCOMPARE(app.ReadFile(path), theirs);
            QVERIFY(Editor()->Modified());
            QCOMPARE(Entries(), (QStringList{QStringLiteral("disk.bak"), QStringLiteral("disk.img")}));
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList());
            QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral(
                "La copie de sauvegarde de %1 est faite dans %2~2, car %2 est celle d'une autre ouverture de ce "
                "fichier, encore en cours : elle reste telle quelle.").arg(path, Backup())});
            QCOMPARE(app.ReadFile(path), mine);
            QCOMPARE(app.ReadFile(QStringLiteral("disk.bak~2")), original);
            QCOMPARE(Entries(), (QStringList{QStringLiteral("disk.bak"), QStringLiteral("disk.bak~2"), QStringLiteral("disk.img")}));
        }
    }

    // Long names: a file whose backup's name takes 244 to 255 bytes (so that the mark's would take more
    // than a name may), or whose backup's name would itself be over 255 bytes, is saved with its
    // backup, and a save of it cut short is found by the next opening, which keeps that backup.
    void longNamesKeepTheirBackup_data()
    {
        QTest::addColumn<QString>("name");
        const QString e = QStringLiteral("\u00E9");   // two bytes in a file name
        QTest::newRow("backup of 244 bytes") << QString(240, u'a') + ".img";
        QTest::newRow("backup of 255 bytes") << QString(251, u'a') + ".img";
        QTest::newRow("backup over 255 bytes") << QString(255, u'b');
        QTest::newRow("two-byte letters") << e.repeated(125) + ".img";
        QTest::newRow("two-byte letters, backup over 255 bytes") << e.repeated(127) + 'x';
    }
    void longNamesKeepTheirBackup()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        const QByteArray original = PatternBytes(3000, 8);
        const QString path = app.WriteFile(name, original);
        const QString backup = BackupName(path, QStringLiteral(".bak"));
        const QString mark = UnfinishedMarkName(backup);
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(5, "ab");
        Form2->CheckBox1->setChecked(true);
        {
            FaultySystem system;
            system.FailWritesFrom(path, 0);
            KeyInEditor(Qt::Key_Shift);
        }
        QCOMPARE(app.dialogs.Errors(), QStringList{Text(IoCode::MediumError)});
        QCOMPARE(app.ReadFile(backup), original);
        QVERIFY(QFileInfo::exists(mark));

        // The next opening finds the save cut short and keeps the backup.
        app.dialogs.Clear();
        app.dialogs.AnswerSaveQuestion(DialogServices::SaveChoice::Discard);
        OpenInHexEditor(app, path, kNormalMode);
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral(
            "La dernière écriture de %1 a été interrompue : le fichier peut mêler l'ancien et le nouveau contenu. Sa "
            "copie %2 est gardée telle quelle et ne sera pas remplacée tant que %3 existe.").arg(path, backup, mark)});
        TypeByteAt(6, "cd");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.ReadFile(backup), original);
        QByteArray expected = original;
        expected[6] = char(0xCD);
        QCOMPARE(app.ReadFile(path), expected);
    }

    // A file system that says nothing of its size (0 blocks in all and 0 free, as a FUSE file system
    // without statfs does) is not taken for a full one: the backup is tried, and only a copy that meets
    // a full disk refuses the write-back, nothing written.
    void backupWhereTheFileSystemHasNoSize_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("room for the backup") << false;
        QTest::newRow("the copy meets a full disk") << true;
    }
    void backupWhereTheFileSystemHasNoSize()
    {
        QFETCH(bool, full);
        const QByteArray original = PatternBytes(100000);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), original);
        OpenInHexEditor(app, path, kNormalMode);
        TypeByteAt(10, "ab");
        QByteArray expected = original;
        expected[10] = char(0xAB);
        Form2->CheckBox1->setChecked(true);
        {
            FaultySystem system;
            system.SizeUnknown();
            if (full)
                system.DiskFullAt(Backup(), 40000);
            KeyInEditor(Qt::Key_Shift);
        }
        if (full) {
            QCOMPARE(app.dialogs.Errors(), QStringList{Text(IoCode::DiskFull)});
            QCOMPARE(app.ReadFile(path), original);
            QCOMPARE(Entries(), QStringList{QStringLiteral("disk.img")});   // no incomplete copy left
            QVERIFY(Editor()->Modified());
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList());
            QCOMPARE(app.ReadFile(path), expected);
            QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), original);
        }
    }

    // What stands at the mark's name beside disk.bak at an opening. Only a mark of this program that
    // names this very file is a save of it cut short: the opening says so, and its write-backs keep
    // that backup. Anything else (another file's mark, a mark of a file that is gone, an empty file, a
    // folder, a link, a hard link to another file, a fifo) is kept as it is, and so is disk.bak: the
    // backup takes the next name, disk.bak~2, and a box says where and why. Nothing is written through
    // what stands there, and nothing waits at a fifo.
    void unfinishedSaveFoundAtOpening_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<bool>("backupThere");
        QTest::addColumn<bool>("warned");       // the opening's box
        QTest::addColumn<QString>("backupAt");  // where this opening's backup is made; empty: disk.bak kept
        QTest::addColumn<QString>("why");       // the save's box, after "La copie ... est faite dans ..., car "
        // {bak}: disk.bak, {dir}: the test's folder, {mark}: the mark's name beside disk.bak.
        const QString kept = QStringLiteral("{bak} est gardée telle quelle : c'est la copie de {dir}%1, dont la "
                                            "dernière écriture a été interrompue ({mark} existe).");
        const QString foreign = QStringLiteral("{mark} n'est pas une marque d'écriture interrompue de ce programme "
                                               "mais %1, laissé tel quel, comme {bak}.");
        const QString foreignAlone = QStringLiteral("{mark} n'est pas une marque d'écriture interrompue de ce "
                                                    "programme mais %1, laissé tel quel.");
        QTest::newRow("a save of this file cut short") << "mark disk.img" << true << true << "" << "";
        QTest::newRow("its backup removed") << "mark disk.img" << false << false << "disk.bak" << "";
        QTest::newRow("a save of another file") << "mark disk.iso" << true << false << "disk.bak~2"
                                                << kept.arg("disk.iso");
        QTest::newRow("a save of a file that is gone") << "mark gone.img" << true << false << "disk.bak~2"
                                                       << kept.arg("gone.img (introuvable)");
        QTest::newRow("another file's mark, its backup removed")
            << "mark disk.iso" << false << false << "disk.bak~2"
            << QStringLiteral("la marque {mark} dit que la dernière écriture de {dir}disk.iso a été interrompue ; "
                              "elle reste telle quelle.");
        QTest::newRow("an empty mark") << "empty" << true << false << "disk.bak~2"
                                       << foreign.arg("un fichier vide ou illisible");
        QTest::newRow("a folder") << "folder" << true << false << "disk.bak~2" << foreign.arg("un dossier");
        QTest::newRow("a symbolic link") << "link" << true << false << "disk.bak~2" << foreign.arg("un lien symbolique");
        QTest::newRow("a hard link to another file") << "hard link" << false << false << "disk.bak~2"
            << foreignAlone.arg("un fichier qui a d'autres noms (lien physique)");
        QTest::newRow("a fifo") << "fifo" << false << false << "disk.bak~2" << foreignAlone.arg("un tube (fifo)");
        QTest::newRow("a fifo beside a backup") << "fifo" << true << false << "disk.bak~2"
                                                << foreign.arg("un tube (fifo)");
    }
    void unfinishedSaveFoundAtOpening()
    {
        QFETCH(QString, standing);
        QFETCH(bool, backupThere);
        QFETCH(bool, warned);
        QFETCH(QString, backupAt);
        QFETCH(QString, why);
        const QByteArray mixed = PatternBytes(4000, 5);
        const QByteArray kept = PatternBytes(4000, 6);
        const QByteArray precious("another file's bytes\n");
        const QString path = app.WriteFile(QStringLiteral("disk.img"), mixed);
        app.WriteFile(QStringLiteral("disk.iso"), PatternBytes(100, 7));
        const QString victim = app.WriteFile(QStringLiteral("victim.txt"), precious);
        if (backupThere)
            app.WriteFile(QStringLiteral("disk.bak"), kept);
        const QByteArray mark = QFile::encodeName(Mark());
        if (standing.startsWith("mark "))
            app.WriteFile(QFileInfo(Mark()).fileName(), QFile::encodeName(app.Path(standing.mid(5))) + '\n');
        else if (standing == "empty")
            app.WriteFile(QFileInfo(Mark()).fileName(), QByteArray());
        else if (standing == "folder")
            QVERIFY(QDir().mkdir(Mark()));
        else if (standing == "link")
            QCOMPARE(::symlink(QFile::encodeName(victim).constData(), mark.constData()), 0);
        else if (standing == "hard link")
            QCOMPARE(::link(QFile::encodeName(victim).constData(), mark.constData()), 0);
        else if (standing == "fifo")
            QCOMPARE(::mkfifo(mark.constData(), 0600), 0);
        struct stat before {};
        QCOMPARE(::lstat(mark.constData(), &before), 0);

        FifoWatch watch(standing == "fifo" ? Mark() : QString());
        for (const std::uint8_t mode : {kSectorMode, kNormalMode}) {
            app.dialogs.Clear();
            OpenInHexEditor(app, path, mode);
            const QStringList expected = warned ? QStringList{QStringLiteral(
                "La dernière écriture de %1 a été interrompue : le fichier peut mêler l'ancien et le nouveau "
                "contenu. Sa copie %2 est gardée telle quelle et ne sera pas remplacée tant que %3 existe.")
                .arg(path, Backup(), Mark())} : QStringList();
            QCOMPARE(app.dialogs.Messages(), expected);
        }
        app.dialogs.Clear();
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(9, "aa");
        QVERIFY2(!watch.Stop(), "a save waited at a fifo");
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QByteArray edited = mixed;
        edited[9] = char(0xAA);
        QCOMPARE(app.ReadFile(path), edited);
        const QByteArray firstSaved = edited;
        const QString folder = app.Folder().Root() + u'/';
        QStringList notices;
        if (!why.isEmpty())
            notices << QStringLiteral("La copie de sauvegarde de %1 est faite dans %2, car ").arg(path, app.Path(backupAt))
                           + QString(why).replace("{bak}", Backup()).replace("{dir}", folder).replace("{mark}", Mark());
        QCOMPARE(app.dialogs.Messages(), notices);
        // A backup kept is never replaced; the backup made holds the file as this opening found it.
        if (backupThere)
            QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), backupAt == "disk.bak" ? mixed : kept);
        if (!backupAt.isEmpty())
            QCOMPARE(app.ReadFile(backupAt), mixed);
        // A save that went through takes its own mark away; what stood at the mark's name stays.
        QVERIFY(!QFileInfo::exists(UnfinishedMarkName(app.Path(QStringLiteral("disk.bak~2")))));
        QCOMPARE(app.ReadFile(QStringLiteral("victim.txt")), precious);
        struct stat after {};
        const bool stays = backupAt != "disk.bak";
        QCOMPARE(::lstat(mark.constData(), &after) == 0, stays);
        if (stays) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
        }
        if (stays && standing.startsWith("mark "))
            QCOMPARE(app.ReadFile(QFileInfo(Mark()).fileName()), QFile::encodeName(app.Path(standing.mid(5))) + '\n');

        // The next opening makes its backup in the same place again, and says so again.
        app.dialogs.Clear();
        OpenInHexEditor(app, path, kNormalMode);
        app.dialogs.Clear();
        TypeByteAt(10, "bb");
        edited[10] = char(0xBB);
        QCOMPARE(app.dialogs.Errors(), QStringList());
        QCOMPARE(app.dialogs.Messages(), notices);
        if (!backupAt.isEmpty())
            QCOMPARE(app.ReadFile(backupAt), firstSaved);
    }

    // A file system that reports no size (a FUSE file system without statfs says 0 blocks in all and 0
    // free) is not a full one: a save there makes its backup and writes the edit, with no box.
    void saveWhereTheFileSystemReportsNoSize()
    {
        TempFolder backing;
        const QByteArray original = PatternBytes(20000, 3);
        backing.WriteFile(QStringLiteral("disk.img"), original);
        medium = std::make_unique<FaultyMedium>();
        medium->ServeFolder(backing.Root());
        medium->WithoutStatfs();
        TESSEVO_MOUNT_OR_SKIP(*medium);
        const QString path = medium->Path(QStringLiteral("disk.img"));
        OpenInHexEditor(app, path, kNormalMode);
        QVERIFY(app.dialogs.Errors().isEmpty());
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(12345, "5a");
        QByteArray edited = original;
        edited[12345] = char(0x5A);
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(u'|')));
        QCOMPARE(backing.ReadFile(QStringLiteral("disk.img")), edited);
        QCOMPARE(backing.ReadFile(QStringLiteral("disk.bak")), original);
        QCOMPARE(FolderEntries(backing.Root()), (QStringList{QStringLiteral("disk.bak"), QStringLiteral("disk.img")}));
    }
};

int main(int argc, char** argv)
{
    // The child program a test kills in the middle of its saves.
    if (const QByteArray folder = qgetenv(kChildVariable); !folder.isEmpty())
        return RunSavingChild(QFile::decodeName(folder));
    if (const QByteArray path = qgetenv(kHoldingChildVariable); !path.isEmpty())
        return RunHoldingChild(QFile::decodeName(path));
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    tst_HexEditSafeSave test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hexedit_safesave.moc"
