// "Concat 2 files": the command's dialogs, the copy into a new file, its count in the Merge window, and
// what it does with faulty media, oversized sources, a destination that is a source and a block size
// changed under it.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/OverlapProbe.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "core/CommandBoundary.h"
#include "core/FileHandle.h"
#include "core/SharedState.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/ProgressBar.h"
#include "tools/Concat.h"
#include "core/SystemCalls.h"
#include "tools/CopyLoop.h"
#include "tools/Form5.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

using Counts = QList<std::int64_t>;
Q_DECLARE_METATYPE(Counts)

namespace {

// The blocks the copy reads from a source of that size: halving from 32768 once a block would reach
// the end, down to the single last byte.
Counts ExpectedBlocks(std::int64_t size)
{
    Counts blocks;
    std::int64_t position = 0;
    std::int64_t chunk = 32768;
    do {
        while (chunk > 1 && position + chunk >= size)
            chunk /= 2;
        blocks << chunk;
        position = std::min(size, position + chunk);
    } while (position < size);
    return blocks;
}

}  // namespace

class tst_Concat : public QObject {
    Q_OBJECT
    AppFixture app;

    // The command as the user runs it, the three dialogs answered in order.
    void RunCommand(const QString& first, const QString& second, const QString& destination)
    {
        app.dialogs.AnswerFile(first);
        app.dialogs.AnswerFile(second);
        app.dialogs.AnswerFile(destination);
        Form1->Concat1->trigger();
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void joinsBothSources_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("a-b-c-d-e and x-y-z") << QByteArray("abcde") << QByteArray("xyz");
        QTest::newRow("both empty") << QByteArray() << QByteArray();
        QTest::newRow("second empty") << PatternBytes(70000) << QByteArray();
        QTest::newRow("first empty") << QByteArray() << PatternBytes(40000, 7);
        QTest::newRow("one byte each") << QByteArray("A") << QByteArray("B");
        QTest::newRow("block and a byte, then three") << PatternBytes(32769, 3) << QByteArray("\0\1\2", 3);
        QTest::newRow("several blocks each") << PatternBytes(100000, 1) << PatternBytes(150001, 9);
    }
    void joinsBothSources()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        FaultySystem watch;   // passes everything on; counts the files left open
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        RunCommand(one, two, app.Path("out.bin"));

        QVERIFY(app.dialogs.shown.size() == 3);   // the three dialogs and no box
        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY(app.Exists("out.bin"));
        QVERIFY(app.ReadFile("out.bin") == first + second);
        QVERIFY(app.ReadFile(one) == first);
        QVERIFY(app.ReadFile(two) == second);
        const QString total = QString::number(first.size() + second.size());
        QCOMPARE(Form5->Edit2->text(), total);
        QCOMPARE(Form5->Edit4->text(), total);
        QCOMPARE(Form5->ProgressBar1->Max(), int(first.size() + second.size()));
        QCOMPARE(Form5->ProgressBar1->Position(), int(first.size() + second.size()));
        // The bar as Qt reads it: the same range and position.
        QCOMPARE(Form5->ProgressBar1->maximum(), int(first.size() + second.size()));
        QCOMPARE(Form5->ProgressBar1->value(), int(first.size() + second.size()));
        QVERIFY(Form5->isVisible());
        QCOMPARE(ChunkSize, 1);
        QCOMPARE(watch.OpenFiles(), 0);
    }

    // A maximum of 0 shows an empty bar, as a bar at the start of a range does, not a busy one.
    void emptyRangeShowsAnEmptyBar()
    {
        TProgressBar startOfRange;
        startOfRange.resize(Form5->ProgressBar1->size());
        startOfRange.SetMax(100);
        TProgressBar empty;
        empty.resize(Form5->ProgressBar1->size());
        empty.SetMax(0);
        QCOMPARE(empty.maximum(), 0);
        QCOMPARE(empty.value(), 0);
        QCOMPARE(empty.grab().toImage(), startOfRange.grab().toImage());
        QProgressBar busy;
        busy.setTextVisible(false);
        busy.resize(Form5->ProgressBar1->size());
        busy.setRange(0, 0);
        QVERIFY(busy.grab().toImage() != startOfRange.grab().toImage());
    }

    void sameFileTwiceGivesItsContentTwice()
    {
        const QByteArray bytes = PatternBytes(50000, 5);
        const QString source = app.WriteFile("src.bin", bytes);
        RunCommand(source, source, app.Path("twice.bin"));
        QVERIFY(app.ReadFile("twice.bin") == bytes + bytes);
        QCOMPARE(Form5->Edit4->text(), QString("100000"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
    }

    void longerDestinationIsEmptiedFirst()
    {
        const QString one = app.WriteFile("one.bin", "abc");
        const QString two = app.WriteFile("two.bin", "de");
        const QString out = app.WriteFile("out.bin", QByteArray(100000, 'Z'));
        RunCommand(one, two, out);
        QCOMPARE(app.ReadFile(out), QByteArray("abcde"));
    }

    void readsHalvingBlocksNearEachEnd_data()
    {
        QTest::addColumn<int>("firstSize");
        QTest::addColumn<int>("secondSize");
        QTest::addColumn<Counts>("firstBlocks");
        QTest::addColumn<Counts>("secondBlocks");
        QTest::newRow("100000 then 3") << 100000 << 3
            << Counts{32768, 32768, 32768, 1024, 512, 128, 16, 8, 4, 2, 1, 1} << Counts{2, 1};
        // The second source starts again from 32768 blocks after the first left ChunkSize at 1.
        QTest::newRow("3 then 100000") << 3 << 100000
            << Counts{2, 1} << Counts{32768, 32768, 32768, 1024, 512, 128, 16, 8, 4, 2, 1, 1};
        QTest::newRow("32769 then 32768") << 32769 << 32768
            << Counts{32768, 1} << ExpectedBlocks(32768);
        QTest::newRow("empty then one byte") << 0 << 1 << Counts{1} << Counts{1};
    }
    void readsHalvingBlocksNearEachEnd()
    {
        QFETCH(int, firstSize);
        QFETCH(int, secondSize);
        QFETCH(Counts, firstBlocks);
        QFETCH(Counts, secondBlocks);
        const QString one = app.WriteFile("one.bin", PatternBytes(firstSize));
        const QString two = app.WriteFile("two.bin", PatternBytes(secondSize, 1));
        ReadRecorder recorder;
        RunGuarded([&] { ConcatFiles(one, two, app.Path("out.bin")); });
        QCOMPARE(recorder.CountsOf(one), firstBlocks);
        QCOMPARE(recorder.CountsOf(two), secondBlocks);
        QCOMPARE(firstBlocks, ExpectedBlocks(firstSize));   // the table agrees with the rule
        QVERIFY(app.ReadFile("out.bin") == PatternBytes(firstSize) + PatternBytes(secondSize, 1));
        QVERIFY(recorder.CountsOf(one).size() <= firstSize / 32768 + 15);
    }

    void asksThroughThreeTitledDialogs_data()
    {
        QTest::addColumn<int>("cancelAt");   // the dialog cancelled, 0 for none
        QTest::newRow("all three confirmed") << 0;
        QTest::newRow("file 1 cancelled") << 1;
        QTest::newRow("file 2 cancelled") << 2;
        QTest::newRow("destination cancelled") << 3;
    }
    void asksThroughThreeTitledDialogs()
    {
        QFETCH(int, cancelAt);
        const QString one = app.WriteFile("one.bin", "12");
        const QString two = app.WriteFile("two.bin", "34");
        const QString names[] = {one, two, app.Path("out.bin")};
        for (int step = 1; step <= 3; ++step) {
            if (step == cancelAt) {
                app.dialogs.CancelFile();
                break;
            }
            app.dialogs.AnswerFile(names[step - 1]);
        }
        Form1->Concat1->trigger();

        const QList<ShownBox> boxes = app.dialogs.shown;
        const QStringList titles = {"Open file 1", "open file 2", "Select destination file"};
        QCOMPARE(boxes.size(), cancelAt == 0 ? 3 : cancelAt);   // gives up at the first cancel
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(int(boxes[i].kind), int(ShownBox::Kind::FileDialog));
            QCOMPARE(boxes[i].caption, titles[i]);
        }
        if (boxes.size() == 3) {
            QCOMPARE(boxes[2].value, QString("dmp"));   // the save dialog
            QCOMPARE(boxes[2].text, QString("dump"));
        }
        if (boxes.size() >= 2)
            QCOMPARE(boxes[1].value, QString());       // an open dialog
        QVERIFY(OpenDialog1->Title.isEmpty());
        QVERIFY(SaveDialog1->Title.isEmpty());
        QCOMPARE(app.Exists("out.bin"), cancelAt == 0);
        QCOMPARE(Form5->isVisible(), cancelAt == 0);
        if (cancelAt == 0)
            QCOMPARE(app.ReadFile("out.bin"), QByteArray("1234"));
    }

    void sourceThatCannotBeOpened_data()
    {
        QTest::addColumn<int>("broken");   // 1 or 2
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("destinationCreated");
        QTest::newRow("first missing") << 1 << false << "Fichier introuvable." << false;
        QTest::newRow("second missing") << 2 << false << "Fichier introuvable." << true;
        // A source is only read: one that may not be written is copied as any other.
        QTest::newRow("first read-only") << 1 << true << "" << true;
        QTest::newRow("second read-only") << 2 << true << "" << true;
    }
    void sourceThatCannotBeOpened()
    {
        QFETCH(int, broken);
        QFETCH(bool, readOnly);
        QFETCH(QString, error);
        QFETCH(bool, destinationCreated);
        QString one = app.WriteFile("one.bin", "first");
        QString two = app.WriteFile("two.bin", "second");
        QString& bad = broken == 1 ? one : two;
        if (readOnly)
            QVERIFY(QFile::setPermissions(bad, QFile::ReadOwner | QFile::ReadGroup));
        else
            bad = app.Path("missing.bin");
        RunCommand(one, two, app.Path("out.bin"));
        QCOMPARE(app.dialogs.Errors(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(app.Exists("out.bin"), destinationCreated);
        if (destinationCreated)
            QCOMPARE(app.ReadFile("out.bin"), readOnly ? QByteArray("firstsecond") : QByteArray());
        QVERIFY(!app.Exists("missing.bin"));
        if (readOnly)
            QVERIFY(!(QFile::permissions(bad) & QFile::WriteOwner));   // the concatenation changes no attribute
    }

    void readFailureKeepsWhatWasWritten_data()
    {
        QTest::addColumn<int>("faultySource");
        QTest::addColumn<int>("faultAt");
        QTest::addColumn<int>("kept");
        QTest::newRow("first block of file 1") << 1 << 0 << 0;
        QTest::newRow("second block of file 1") << 1 << 40000 << 32768;
        QTest::newRow("last byte of file 1") << 1 << 99999 << 99999;
        QTest::newRow("first block of file 2") << 2 << 10 << 100000;
    }
    void readFailureKeepsWhatWasWritten()
    {
        QFETCH(int, faultySource);
        QFETCH(int, faultAt);
        QFETCH(int, kept);
        const QByteArray bytes = PatternBytes(100000) + PatternBytes(60000, 11);
        const QString one = app.WriteFile("one.bin", bytes.left(100000));
        const QString two = app.WriteFile("two.bin", bytes.mid(100000));
        FaultySystem faults;
        faults.FailReads(faultySource == 1 ? one : two, faultAt, 1);
        RunCommand(one, two, app.Path("out.bin"));
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 23."});
        QVERIFY(app.Exists("out.bin"));
        QCOMPARE(app.ReadFile("out.bin").size(), kept);
        QVERIFY(app.ReadFile("out.bin") == bytes.left(kept));
        QCOMPARE(Form5->Edit4->text(), QString::number(kept));   // the count reached
        // The system's copy meets the bad byte, the buffer's read of the same block tells it from a
        // failed write; nothing is tried after that.
        QCOMPARE(faults.FailedReads(), 2);
    }

    // Past its first MiB a source is copied by the system in runs of blocks; what a run leaves is what
    // the blocks one by one would leave: a failed read keeps every block before its own, a full disk
    // what fitted.
    void longSourcesCopiedInRuns_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("faultAt");   // offset in file 1, or the size the disk allows
        QTest::addColumn<int>("kept");      // bytes in the destination at the end
        const int size1 = 3 * (1 << 20) + 12345;
        QTest::newRow("no fault") << "" << 0 << size1 + (2 << 20) + 1;
        QTest::newRow("unreadable byte inside a run") << "read" << (2 << 20) + 40000 << (2 << 20) + 32768;
        QTest::newRow("unreadable first byte of a run") << "read" << (1 << 20) << (1 << 20);
        QTest::newRow("disk full inside a run") << "full" << (2 << 20) + 100 << (2 << 20) + 100;
    }
    void longSourcesCopiedInRuns()
    {
        QFETCH(QString, fault);
        QFETCH(int, faultAt);
        QFETCH(int, kept);
        const QByteArray first = PatternBytes(3 * (1 << 20) + 12345, 1);
        const QByteArray second = PatternBytes((2 << 20) + 1, 2);
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        const QString out = app.WriteFile("out.bin", {});
        FaultySystem faults;
        if (fault == "read")
            faults.FailReads(one, faultAt, 1);
        else if (fault == "full")
            faults.DiskFullAt(out, faultAt);
        ReadRecorder recorder;
        RunCommand(one, two, out);
        QCOMPARE(app.dialogs.Errors(),
                 fault.isEmpty() ? QStringList() : QStringList{fault == "read" ? "Erreur E/S 23." : "Erreur E/S 112."});
        const QByteArray written = app.ReadFile(out);
        QCOMPARE(written.size(), kept);
        QVERIFY(written == (first + second).left(kept));
        if (fault != "full")
            QCOMPARE(Form5->Edit4->text(), QString::number(kept));
        // Runs happened, none before the first MiB.
        bool runs = false;
        for (const RecordedRead& read : recorder.Reads()) {
            if (read.count > 32768) {
                runs = true;
                QVERIFY(read.offset >= (1 << 20));
            }
        }
        QVERIFY(runs);
    }

    // How long a run is after runs that took the given times (in microseconds): halved after a run
    // longer than the event interval, doubled again after one below a quarter of it, never below a block
    // nor above 1 MiB.
    void runLengthFollowsTheMedium_data()
    {
        QTest::addColumn<QList<int>>("micros");
        QTest::addColumn<int>("length");
        QTest::newRow("fast runs") << QList<int>{50, 50, 50} << (1 << 20);
        QTest::newRow("one slow run among fast runs") << QList<int>{100, 50000} << (1 << 19);
        QTest::newRow("in between: kept") << QList<int>{5000, 5000, 1000, 1000} << (1 << 18);
        QTest::newRow("slow medium") << QList<int>{5000, 5000} << (1 << 18);
        QTest::newRow("slow medium, then fast again") << QList<int>{5000, 5000, 50, 50} << (1 << 20);
        QTest::newRow("very slow medium") << QList<int>(12, 50000) << 32768;
    }
    void runLengthFollowsTheMedium()
    {
        QFETCH(QList<int>, micros);
        QFETCH(int, length);
        RunLength runs;
        for (int time : micros)
            runs.Took(std::chrono::microseconds(time));
        const std::int64_t p = RunLength::kRunsFrom;
        QCOMPARE(runs.Blocks(p, std::int64_t(1) << 40, 32768) * 32768, std::int64_t(length));
        QCOMPARE(runs.Blocks(p - 1, std::int64_t(1) << 40, 32768), std::int64_t(1));   // not in the first MiB
        QCOMPARE(runs.Blocks(p, p + 3 * 32768 + 1, 32768), std::int64_t(std::min(3, length / 32768)));
    }

    // A slow stretch of the medium lowers the runs to single blocks; once it is fast again they grow
    // back, in the first source and in the second.
    void runsComeBackAfterASlowStretch_data()
    {
        QTest::addColumn<int>("slowSource");
        QTest::newRow("first source") << 1;
        QTest::newRow("second source") << 2;
    }
    void runsComeBackAfterASlowStretch()
    {
        QFETCH(int, slowSource);
        const QByteArray first = PatternBytes(8 << 20, 1);
        const QByteArray second = PatternBytes((8 << 20) + 1, 2);
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        const QString slow = slowSource == 1 ? one : two;
        constexpr std::int64_t kSlowFrom = 1 << 20, kSlowTo = 4 << 20;
        ReadRecorder recorder;
        recorder.SlowDown(slow, kSlowFrom, kSlowTo, 5);
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == first + second);
        QCOMPARE(recorder.LargestIn(slow, kSlowTo - (1 << 19), kSlowTo), std::int64_t(32768));   // single blocks
        const std::int64_t after = recorder.LargestIn(slow, kSlowTo, std::int64_t(1) << 40);
        QVERIFY2(after > 32768, qPrintable(QString::number(after)));
    }

    // Where the system cannot copy between the two files (another file system), the body of each
    // source still goes in runs, one read and one write each, not a block at a time.
    void runsGoOnWhereTheSystemCannotCopy()
    {
        const QByteArray first = PatternBytes(4 * (1 << 20) + 3, 5);
        const QByteArray second = PatternBytes(3 * (1 << 20) + 7, 6);
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        const QString out = app.Path("out.bin");
        RefuseSystemCopies();
        ReadRecorder recorder;
        RunCommand(one, two, out);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile(out) == first + second);
        for (const QString& source : {one, two}) {
            int runs = 0;
            for (const RecordedRead& read : recorder.Reads())
                runs += read.path == QFileInfo(source).canonicalFilePath() && read.count > 32768;
            QVERIFY2(runs >= 2, qPrintable(QStringLiteral("%1 runs of %2").arg(runs).arg(source)));
        }
    }

    // While a run is written, the run after it is already being read on another thread, in each source;
    // the second lands at an odd offset.
    void nextRunIsReadWhileThisOneIsWritten_data()
    {
        QTest::addColumn<int>("watched");
        QTest::newRow("first source") << 1;
        QTest::newRow("second source, at an odd offset") << 2;
    }
    void nextRunIsReadWhileThisOneIsWritten()
    {
        QFETCH(int, watched);
        const QByteArray first = PatternBytes(4 * (1 << 20) + 3, 5);
        const QByteArray second = PatternBytes(4 * (1 << 20) + 7, 6);
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        const QString out = app.Path("out.bin");
        FaultySystem system;
        RefuseSystemCopies();
        ReadRecorder recorder;
        const OverlapProbe probe(system, recorder, watched == 1 ? one : two, out,
                                 watched == 1 ? 0 : -std::int64_t(first.size()));
        RunCommand(one, two, out);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile(out) == first + second);
        QCOMPARE(probe.Waited(), 3);
        QCOMPARE(probe.ReadMeanwhile(), 3);
    }

    void fullDiskShowsTheErrorAndTheCountReached()
    {
        const QString one = app.WriteFile("one.bin", PatternBytes(40000));
        const QString two = app.WriteFile("two.bin", PatternBytes(40000, 1));
        const QString out = app.WriteFile("out.bin", {});
        FaultySystem faults;
        faults.DiskFullAt(out, 50000);
        RunCommand(one, two, out);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 112."});
        // Every block of file 1 went in; the first block of file 2 only in part.
        QCOMPARE(Form5->Edit4->text(), QString("40000"));
        QCOMPARE(Form5->Edit2->text(), QString("80000"));
        QCOMPARE(Form5->ProgressBar1->Position(), 40000);
        QVERIFY(app.ReadFile(out) == PatternBytes(40000) + PatternBytes(40000, 1).left(10000));
    }

    // A person can type only while events run; what was typed is counted at the end of that block's
    // cycle, as if every block had its count step: a non-number stops the copy after that block, a
    // number goes on from itself.
    void textTypedIntoTheCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("blockAt");   // the source offset of the block during whose cycle it is typed
        QTest::addColumn<QString>("error");
        QTest::newRow("letters, during the first block") << "abc" << 0 << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("a blank, during the third block") << " " << 65536 << "' ' n'est pas une valeur entière correcte.";
        QTest::newRow("a number, during the first block") << "1000" << 0 << "";
    }
    void textTypedIntoTheCount()
    {
        QFETCH(QString, typed);
        QFETCH(int, blockAt);
        QFETCH(QString, error);
        const QByteArray bytes = PatternBytes(200000);
        const QByteArray all = bytes + "tail";
        const QString one = app.WriteFile("one.bin", bytes);
        const QString two = app.WriteFile("two.bin", "tail");
        ReadRecorder recorder;
        bool typedIn = false;
        recorder.beforeRead = [&](const RecordedRead& read) {
            if (read.offset != blockAt || read.path != QFileInfo(one).canonicalFilePath())
                return;
            // Typed in the pass of events that follows this block (slow enough for the loop to run one).
            QTimer::singleShot(0, [&] {
                QTest::keyClick(Form5->Edit4, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(Form5->Edit4, typed);
                typedIn = true;
            });
            QThread::msleep(5);
        };
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(typedIn);
        const QByteArray out = app.ReadFile("out.bin");
        if (error.isEmpty()) {
            QVERIFY(app.dialogs.Errors().isEmpty());
            QCOMPARE(Form5->Edit4->text(), QString::number(typed.toInt() + all.size()));
            QVERIFY(out == all);
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList{error});
            QCOMPARE(Form5->Edit4->text(), typed);
            QCOMPARE(out.size(), blockAt + 32768);   // that block is written, no other
            QVERIFY(out == all.left(out.size()));
        }
    }

    // A first source that grows during the copy is copied with its growth, in blocks that keep their
    // size instead of one byte each.
    void firstSourceGrowingDuringTheCopy()
    {
        const QByteArray bytes = PatternBytes(100000);
        const QString one = app.WriteFile("one.bin", bytes);
        const QString two = app.WriteFile("two.bin", "tail");
        constexpr int kGrown = 100000 + (1 << 20);
        FaultySystem faults;
        faults.GrowAt(one, 65536, kGrown);   // another program appends 1 MiB (a hole, so zeros)
        ReadRecorder recorder;
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes + QByteArray(kGrown - 100000, '\0') + "tail");
        QCOMPARE(Form5->Edit4->text(), QString::number(kGrown + 4));
        QCOMPARE(Form5->Edit2->text(), QString("100004"));   // the sizes at the start
        // Twice the halving, not a block per byte of the growth.
        QVERIFY2(recorder.CountsOf(one).size() <= kGrown / 32768 + 2 * 15,
                 qPrintable(QString::number(recorder.CountsOf(one).size())));
        QCOMPARE(ChunkSize, 1);
    }

    void destinationThatIsASourceIsRefused_data()
    {
        QTest::addColumn<int>("source");        // the file the destination names
        QTest::addColumn<QString>("spelling");  // and how
        QTest::newRow("same path as file 1") << 1 << "same";
        QTest::newRow("same path as file 2") << 2 << "same";
        QTest::newRow("symbolic link to file 1") << 1 << "symlink";
        QTest::newRow("through .. to file 2") << 2 << "dotdot";
        QTest::newRow("hard link to file 2") << 2 << "hardlink";
    }
    void destinationThatIsASourceIsRefused()
    {
        QFETCH(int, source);
        QFETCH(QString, spelling);
        const QString one = app.WriteFile("one.bin", "first source");
        const QString two = app.WriteFile("two.bin", "second source");
        const QString destination = app.Folder().AnotherSpelling(source == 1 ? one : two, spelling);
        RunCommand(one, two, destination);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY(app.dialogs.Messages()[0].contains(destination));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile(one), QByteArray("first source"));
        QCOMPARE(app.ReadFile(two), QByteArray("second source"));
        QVERIFY(!Form5->isVisible());
        QVERIFY(Form5->Edit2->text().isEmpty());
    }

    // Sources of any size: the count and the bar follow 64-bit totals, and every byte lands at its
    // offset. The result's first part is dropped by the stand-in (a hole), its last bytes are real.
    void largeSourcesAreConcatenated_data()
    {
        QTest::addColumn<qint64>("firstSize");
        QTest::addColumn<qint64>("secondSize");
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("file 1 of 2 GiB - 1") << 2 * gib - 1 << qint64(5);
        QTest::newRow("file 1 of 2 GiB") << 2 * gib << qint64(5);
        QTest::newRow("file 2 of 3 GiB") << qint64(7) << 3 * gib;
        QTest::newRow("together exactly 2 GiB") << gib << gib;
        QTest::newRow("4 GiB + 1 each") << 4 * gib + 1 << 4 * gib + 1;
        QTest::newRow("8 GiB and a byte") << 8 * gib << qint64(1);
    }
    void largeSourcesAreConcatenated()
    {
        QFETCH(qint64, firstSize);
        QFETCH(qint64, secondSize);
        auto withTail = [this](const QString& name, qint64 size, char mark) {
            const QString path = app.SparseFile(name, size);
            QFile file(path);
            if (file.open(QIODevice::ReadWrite) && file.seek(size - 1))
                file.putChar(mark);
            return path;
        };
        const QString one = withTail("one.bin", firstSize, 'A');
        const QString two = withTail("two.bin", secondSize, 'B');
        const QString out = app.Path("out.bin");
        const qint64 total = firstSize + secondSize;
        FaultySystem faults;
        faults.DropWritesBelow(out, total - 4096);
        RunCommand(one, two, out);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form5->Edit2->text(), QString::number(total));
        QCOMPARE(Form5->Edit4->text(), QString::number(total));
        QCOMPARE(Form5->ProgressBar1->Max(), total);
        QCOMPARE(Form5->ProgressBar1->Position(), total);
        QVERIFY(Form5->ProgressBar1->maximum() > 0);
        QCOMPARE(Form5->ProgressBar1->value(), Form5->ProgressBar1->maximum());
        QCOMPARE(QFileInfo(out).size(), total);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.seek(total - 4096));
        QByteArray tail(4096, '\0');
        tail[4095] = 'B';
        if (secondSize < 4096)
            tail[4095 - secondSize] = 'A';
        QCOMPARE(result.read(4096), tail);
        QCOMPARE(faults.OpenFiles(), 0);
    }

    // A source with no end, first or second, is refused in a plain box before the destination is made.
    void endlessSourcesAreRefused_data()
    {
        QTest::addColumn<int>("which");   // 1 or 2
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero as file 1") << 1 << "/dev/zero";
        QTest::newRow("fifo as file 2") << 2 << "fifo";
    }
    void endlessSourcesAreRefused()
    {
        QFETCH(int, which);
        QFETCH(QString, kind);
        QString endless = kind;
        QString message = "La source est un périphérique sans fin, ni fichier ni disque : " + kind;
        if (kind == "fifo") {
            endless = app.Path("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(endless).constData(), 0600), 0);
            message = "La source est un tube (fifo), sans taille ni fin : " + endless;
        } else if (!QFile::exists(endless)) {
            QSKIP("no /dev/zero here");
        }
        const QString plain = app.WriteFile("plain.bin", "abc");
        ReadRecorder recorder;
        RunCommand(which == 1 ? endless : plain, which == 2 ? endless : plain, app.Path("out.bin"));
        QCOMPARE(app.dialogs.Messages(), QStringList{message});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(recorder.Opened().isEmpty());
        QVERIFY(!app.Exists("out.bin"));
    }

    void blockSizeChangedDuringTheCopy_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
        QTest::newRow("one") << 1;
        QTest::newRow("65536") << 65536;
        QTest::newRow("100000") << 100000;
        QTest::newRow("4096") << 4096;
    }
    void blockSizeChangedDuringTheCopy()
    {
        QFETCH(int, value);
        const QByteArray first = PatternBytes(100000);
        const QByteArray second = PatternBytes(70000, 3);
        const QString one = app.WriteFile("one.bin", first);
        const QString two = app.WriteFile("two.bin", second);
        ReadRecorder recorder;
        const QString onePath = QFileInfo(one).canonicalFilePath();
        const QString twoPath = QFileInfo(two).canonicalFilePath();
        int changes = 0;
        // Once in the body of each source, as the Extract window's control would between two blocks.
        recorder.beforeRead = [&](const RecordedRead& read) {
            const bool changeHere = (read.path == onePath && read.offset == 65536 && changes == 0)
                                    || (read.path == twoPath && read.offset == 32768 && changes == 1);
            if (changeHere) {
                ChunkSize = value;
                ++changes;
            }
        };
        RunCommand(one, two, app.Path("out.bin"));
        QCOMPARE(changes, 2);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == first + second);
        QCOMPARE(Form5->Edit4->text(), QString("170000"));
        for (const RecordedRead& read : recorder.Reads())
            QVERIFY2(read.count >= 1 && read.count <= 32768, qPrintable(QString::number(read.count)));
        QCOMPARE(ChunkSize, 1);
    }

    void blockSizeChangedByATimerDuringTheCopy()
    {
        const QByteArray bytes = PatternBytes(600000);
        const QString one = app.WriteFile("one.bin", bytes);
        const QString two = app.WriteFile("two.bin", "z");
        ReadRecorder recorder;
        // Slow reads, so the copy lets events run between its blocks.
        recorder.beforeRead = [](const RecordedRead&) { QThread::msleep(3); };
        bool fired = false;
        bool toolsEnabledMeanwhile = true;
        QTimer::singleShot(0, [&] {
            fired = true;
            toolsEnabledMeanwhile = Form1->Outils1->menuAction()->isEnabled();
            ChunkSize = 65536;
        });
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(fired);
        QVERIFY(!toolsEnabledMeanwhile);
        QVERIFY(app.ReadFile("out.bin") == bytes + "z");
        for (const RecordedRead& read : recorder.Reads())
            QVERIFY(read.count <= 32768);
    }

    void toolsMenuIsDisabledWhileTheCopyRuns()
    {
        const QString one = app.WriteFile("one.bin", PatternBytes(5000));
        const QString two = app.WriteFile("two.bin", PatternBytes(5000));
        ReadRecorder recorder;
        QList<bool> enabled;
        recorder.beforeRead = [&](const RecordedRead&) { enabled << Form1->Outils1->menuAction()->isEnabled(); };
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(!enabled.isEmpty());
        QVERIFY(!enabled.contains(true));
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    void failureGivesTheToolsMenuBack()
    {
        const QString one = app.WriteFile("one.bin", PatternBytes(5000));
        const QString two = app.WriteFile("two.bin", PatternBytes(5000));
        FaultySystem faults;
        faults.FailReads(two, 0, 1);
        RunCommand(one, two, app.Path("out.bin"));
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    void closingTheMainWindowEndsTheCopyAfterItsBlock()
    {
        const QByteArray bytes = PatternBytes(200000) + PatternBytes(100000, 1);
        const QString one = app.WriteFile("one.bin", bytes.left(200000));
        const QString two = app.WriteFile("two.bin", bytes.mid(200000));
        Form1->show();
        FaultySystem watch;
        ReadRecorder recorder;
        recorder.beforeRead = [&](const RecordedRead& read) {
            if (read.offset == 65536 && !ApplicationTerminated())
                Form1->close();
        };
        RunCommand(one, two, app.Path("out.bin"));
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        QCOMPARE(app.ReadFile("out.bin").size(), 65536 + 32768);   // the block being read is finished
        QVERIFY(app.ReadFile("out.bin") == bytes.left(65536 + 32768));
        QCOMPARE(Form5->Edit4->text(), QString("98304"));
        QCOMPARE(watch.OpenFiles(), 0);
        QVERIFY(recorder.CountsOf(two).isEmpty());
    }

    void mergeWindowAtCreation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit1") << "Edit1" << QRect(24, 16, 89, 21) << "bytes to write";
        QTest::newRow("Edit2") << "Edit2" << QRect(128, 16, 105, 21) << "";
        QTest::newRow("Edit3") << "Edit3" << QRect(24, 48, 89, 21) << "Bytes written";
        QTest::newRow("Edit4") << "Edit4" << QRect(128, 48, 105, 21) << "";
    }
    void mergeWindowAtCreation()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* edit = Form5->findChild<QLineEdit*>(name);
        QVERIFY(edit);
        QCOMPARE(edit->geometry(), geometry);
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
    }

    void mergeWindowItself()
    {
        QCOMPARE(Form5->windowTitle(), QString("Merge"));
        QVERIFY(!Form5->isVisible());
        QCOMPARE(Form5->Client()->size(), QSize(254, 103));
        QCOMPARE(Form5->pos(), QPoint(684, 359));
        QVERIFY(Form5->windowFlags() & Qt::Tool);
        QCOMPARE(Form5->font().pointSize(), 8);
        QCOMPARE(Form5->ProgressBar1->geometry(), QRect(24, 80, 209, 17));
        QCOMPARE(Form5->ProgressBar1->Max(), 100);
        QCOMPARE(Form5->ProgressBar1->Position(), 0);
        Form5->show();
        Form5->close();   // closing only hides it
        QVERIFY(Form5->isHidden());
        QVERIFY(Form5 != nullptr);
    }
};

QTEST_MAIN(tst_Concat)
#include "tst_concat.moc"
