// The hex editor never loses the file: one backup per opening, write-backs that fail (at the backup, in
// the middle of the write, at the flush or the close) and the retry after them, write-backs killed at any
// moment and the opening after them, files another program changed behind the editor's back, the
// question before edits not written are dropped, and Ctrl+S.

#include "support/AppFixture.h"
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
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <set>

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

QStringList FolderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}

QString Text(int code) { return ErrorBoxText(IoErrorMessage(code)); }

}  // namespace

class tst_HexEditSafeSave : public QObject {
    Q_OBJECT
    AppFixture app;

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
    void cleanup() { app.TearDown(); }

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
            QCOMPARE(system.OpenFiles(), 0);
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

    // An opening that finds the mark of a save cut short says so, and its write-backs keep that
    // backup; a mark whose backup is gone, or that names another file, warns of nothing.
    void unfinishedSaveFoundAtOpening_data()
    {
        QTest::addColumn<QString>("markNames");
        QTest::addColumn<bool>("backupThere");
        QTest::addColumn<bool>("warned");
        QTest::newRow("a save of this file cut short") << "disk.img" << true << true;
        QTest::newRow("a mark that cannot be read") << "" << true << true;
        QTest::newRow("a save of another file") << "disk.iso" << true << false;
        QTest::newRow("its backup removed") << "disk.img" << false << false;
    }
    void unfinishedSaveFoundAtOpening()
    {
        QFETCH(QString, markNames);
        QFETCH(bool, backupThere);
        QFETCH(bool, warned);
        const QByteArray mixed = PatternBytes(4000, 5);
        const QByteArray kept = PatternBytes(4000, 6);
        const QString path = app.WriteFile(QStringLiteral("disk.img"), mixed);
        if (backupThere)
            app.WriteFile(QStringLiteral("disk.bak"), kept);
        app.WriteFile(QFileInfo(Mark()).fileName(), markNames.isEmpty() ? QByteArray() : QFile::encodeName(app.Path(markNames)) + '\n');
        for (const std::uint8_t mode : {kSectorMode, kNormalMode}) {
            app.dialogs.Clear();
            OpenInHexEditor(app, path, mode);
            const QStringList expected = warned ? QStringList{QStringLiteral(
                "La dernière écriture de %1 a été interrompue : le fichier peut mêler l'ancien et le nouveau "
                "contenu. Sa copie %2 est gardée telle quelle et ne sera pas remplacée tant que %3 existe.")
                .arg(path, Backup(), Mark())} : QStringList();
            QCOMPARE(app.dialogs.Messages(), expected);
        }
        Form2->CheckBox1->setChecked(true);
        TypeByteAt(9, "aa");
        QByteArray edited = mixed;
        edited[9] = char(0xAA);
        QCOMPARE(app.ReadFile(path), edited);
        // A backup under a mark is never replaced; without one, the save makes it and takes the mark away.
        QCOMPARE(app.ReadFile(QStringLiteral("disk.bak")), backupThere ? kept : mixed);
        QCOMPARE(QFileInfo::exists(Mark()), backupThere);
    }
};

int main(int argc, char** argv)
{
    // The child program a test kills in the middle of its saves.
    if (const QByteArray folder = qgetenv(kChildVariable); !folder.isEmpty())
        return RunSavingChild(QFile::decodeName(folder));
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    tst_HexEditSafeSave test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hexedit_safesave.moc"
