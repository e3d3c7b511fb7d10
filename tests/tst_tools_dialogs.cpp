// The three file tools once each end to end through the real Qt dialogs, typed into and clicked as a
// person would, and their results held against cat, dd and Python's zlib on the same files.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "platform/QtDialogServices.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QAction>
#include <QFile>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QAbstractItemView>
#include <QListView>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The same seed gives the same bytes, so a failing run can be repeated, while files given
// different seeds differ, so swapped or misplaced content shows.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Runs a peer program to its end; its standard output, or an empty text with the reason in failure.
QByteArray RunPeer(const QString& program, const QStringList& arguments, QString* failure)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start or runs past 60 seconds makes waitForFinished return false; the
    // other two tests catch a crash and a non-zero exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = program + ": " + process.errorString() + " " + QString::fromLocal8Bit(process.readAllStandardError());
        // Empty output can be a good result too (dd writes to a file), so callers test failure and
        // not the returned bytes.
        return {};
    }
    return process.readAllStandardOutput();
}

}  // namespace

// Each test queues its answers in a ModalDriver before it triggers a menu action, because the
// trigger returns only after the dialogs have closed and the tool has finished. Steps queued later
// would come too late.
class tst_ToolsDialogs : public QObject {
    Q_OBJECT
    AppFixture app;
    QtDialogServices real;

private slots:
    void init()
    {
        app.SetUp();
        // Set after SetUp, so that the test meets the real dialogs; cleanup puts the fixture's own
        // back before TearDown, in the reverse order.
        SetDialogs(&real);
    }
    void cleanup()
    {
        SetDialogs(&app.dialogs);
        app.TearDown();
    }

    void concatMatchesCat()
    {
        if (QStandardPaths::findExecutable("cat").isEmpty())
            QSKIP("cat is not installed");
        // Neither size is a multiple of 32768 (100003 is 3 * 32768 + 1699), so neither source can
        // be copied in whole blocks of that size alone.
        const QString one = app.WriteFile("one.bin", RandomBytes(100003, 1));
        const QString two = app.WriteFile("two.bin", RandomBytes(40000, 2));
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(one))
            .Then(ModalDriver::TypeFileName(two))
            .Then(ModalDriver::TypeFileName(app.Path("joined.bin")));
        driver.Start();
        Form1->Concat1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QCOMPARE(driver.log, (QStringList{"Open file 1", "open file 2", "Select destination file"}));

        QString failure;
        const QByteArray peer = RunPeer("cat", {one, two}, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(peer.size(), 140003);
        QVERIFY(app.ReadFile("joined.bin") == peer);
        // Edit2 holds the sum of the source sizes, Edit4 the running count of bytes written; after
        // a complete copy both are 100003 + 40000 = 140003.
        QCOMPARE(Form5->Edit2->text(), QString("140003"));
        QCOMPARE(Form5->Edit4->text(), QString("140003"));
    }

    void mergeMatchesDdNotrunc_data()
    {
        QTest::addColumn<int>("destinationSize");
        QTest::addColumn<int>("position");
        // The source has 70001 bytes. Here the merge ends at 71235 and the destination's tail must
        // survive; the next row ends at 100002 and lengthens the file; the last starts 69000 bytes
        // past the old end and leaves a gap.
        QTest::newRow("inside") << 200000 << 1234;
        QTest::newRow("across the end") << 50000 << 30001;
        QTest::newRow("past the end") << 1000 << 70000;
    }
    void mergeMatchesDdNotrunc()
    {
        QFETCH(int, destinationSize);
        QFETCH(int, position);
        if (QStandardPaths::findExecutable("dd").isEmpty())
            QSKIP("dd is not installed");
        const QString source = app.WriteFile("source.bin", RandomBytes(70001, 3));
        const QByteArray old = RandomBytes(destinationSize, 4);
        const QString into = app.WriteFile("dest.bin", old);
        const QString peerCopy = app.WriteFile("dest-dd.bin", old);

        QStringList boxTexts;
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(ModalDriver::TypeFileName(into))
            .Then(ModalDriver::TypeAndConfirm(QString::number(position)))
            .Then(ModalDriver::ReadAndConfirm(&boxTexts));
        driver.Start();
        Form1->Mergeinto1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QCOMPARE(driver.log.mid(0, 3), (QStringList{"Open file 1", "Select destination file", "Merge"}));
        QCOMPARE(driver.log.value(3), ApplicationTitle());
        QVERIFY2(boxTexts.contains("Merge done"), qPrintable(boxTexts.join(" | ")));

        QString failure;
        // seek_bytes makes seek count bytes instead of 32k blocks, and notrunc keeps what lies
        // behind the merged part. The result lands in peerCopy, so the returned output is ignored.
        RunPeer("dd", {"if=" + source, "of=" + peerCopy, "bs=32k", "conv=notrunc", "oflag=seek_bytes",
                       QString("seek=%1").arg(position), "status=none"},
                &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray expected = app.ReadFile(peerCopy);
        // Holds the peer itself to the arithmetic first: for the second row, qMax(50000, 30001 +
        // 70001) is 100002.
        QCOMPARE(expected.size(), qMax(destinationSize, position + 70001));
        QCOMPARE(app.ReadFile(into).size(), expected.size());
        QVERIFY(app.ReadFile(into) == expected);
    }

    void mergePromptCancelledShowsTheConversionError()
    {
        const QByteArray old = RandomBytes(100, 5);
        const QString source = app.WriteFile("source.bin", "abc");
        const QString into = app.WriteFile("dest.bin", old);
        QStringList boxTexts;
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(ModalDriver::TypeFileName(into))
            .Then(ModalDriver::ClickButton("Annuler"))
            .Then(ModalDriver::ReadAndConfirm(&boxTexts));
        driver.Start();
        Form1->Mergeinto1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QVERIFY2(boxTexts.contains("'' n'est pas une valeur entière correcte."), qPrintable(boxTexts.join(" | ")));
        QVERIFY(app.ReadFile(into) == old);
    }

    void checksumMatchesPythonZlib()
    {
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 is not installed");
        // At 123457 bytes the file is far below the 8 MiB from which several threads read, so this
        // test covers the plain in-order loop.
        const QString name = app.WriteFile("file.bin", RandomBytes(123457, 6));
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(name));
        driver.Start();
        Form1->Checksum1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QCOMPARE(driver.log.size(), 1);
        QVERIFY(!driver.log[0].isEmpty());   // the dialog's own default caption

        QString failure;
        // The format matches what ComputeCrc32 shows, a dollar sign and eight upper-case digits
        // with leading zeros; trimmed() below removes the line end that print adds.
        const QByteArray peer = RunPeer(
            "python3",
            {"-c", "import sys, zlib; print('$%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))", name}, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(Form4->Edit4->text(), QString::fromLatin1(peer.trimmed()));
        QCOMPARE(Form4->Edit2->text(), QString("123457"));
    }
};

QTEST_MAIN(tst_ToolsDialogs)
#include "tst_tools_dialogs.moc"
