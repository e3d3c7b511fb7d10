// The four tools on files out of the ordinary that real systems hold: a file whose data ends before
// its size (through the system-call table, and a real sysfs file), a file that grows past 2 GiB while
// it is checksummed, and names longer than 259 characters.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/OddFiles.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "core/IoStatus.h"
#include "platform/ToolLoop.h"
#include "tools/Crc32.h"
#include "tools/Form3.h"
#include "tools/Form4.h"
#include "tools/Form5.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

const QByteArray kTail("tail");   // the concatenation's second source
const QByteArray kOld(10, 'd');   // the merge's destination before the merge

QString CrcText(const QByteArray& bytes)
{
    const std::uint32_t value = Crc32Update(kCrc32Initial, bytes.constData(), std::size_t(bytes.size()));
    return QStringLiteral("$%1").arg(value ^ kCrc32FinalXor, 8, 16, QLatin1Char('0')).toUpper();
}

// The merge at position 0 writes the source over the start of the destination.
QByteArray MergedOverOld(const QByteArray& source) { return source + kOld.mid(source.size()); }

}  // namespace

class tst_OddFiles : public QObject {
    Q_OBJECT
    AppFixture app;

    // Runs a tool as the user does, with source as its (first) source; the concatenation's second
    // source holds kTail, the merge writes at position 0 into destination, which must exist.
    void RunTool(const QString& tool, const QString& source, const QString& destination)
    {
        if (tool == "extract") {
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerPrompt("0");
            app.dialogs.AnswerFile(destination);
            Form1->Extract1->trigger();
            Form3->Extract1->trigger();
        } else if (tool == "concat") {
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerFile(app.WriteFile("tail.bin", kTail));
            app.dialogs.AnswerFile(destination);
            Form1->Concat1->trigger();
        } else if (tool == "merge") {
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerFile(destination);
            app.dialogs.AnswerPrompt("0");
            Form1->Mergeinto1->trigger();
        } else {
            app.dialogs.AnswerFile(source);
            Form1->Checksum1->trigger();
        }
    }

    // RunTool, with a loop that does not end stopped after 2000 reads: false then.
    bool RunToolToItsEnd(const QString& tool, const QString& source, const QString& destination)
    {
        ReadRecorder recorder;
        bool runaway = false;
        recorder.beforeRead = [&](const RecordedRead&) {
            if (recorder.Reads().size() > 2000 && !runaway) {
                runaway = true;
                ToolLoopState::Instance().RequestStop();
            }
        };
        RunTool(tool, source, destination);
        return !runaway;
    }

    // What a tool leaves when it has read exactly `read` from its source, with no box but the merge's.
    void VerifyReadWhole(const QString& tool, const QByteArray& read, const QString& destination)
    {
        QCOMPARE(app.dialogs.Errors(), QStringList());
        if (tool == "extract") {
            QCOMPARE(app.ReadFile(destination), read);
            QCOMPARE(Form3->Edit11->text(), QString::number(read.size()));
            QCOMPARE(Form3->Edit10->text(), QString::number(read.size()));
        } else if (tool == "concat") {
            QCOMPARE(app.ReadFile(destination), read + kTail);
            QCOMPARE(Form5->Edit4->text(), QString::number(read.size() + kTail.size()));
        } else if (tool == "merge") {
            QCOMPARE(app.ReadFile(destination), MergedOverOld(read));
            QCOMPARE(app.dialogs.Messages(), QStringList{"Merge done"});
        } else {
            QCOMPARE(Form4->Edit4->text(), CrcText(read));
            QCOMPARE(Form4->Edit2->text(), QString::number(read.size()));
        }
        if (tool != "merge")
            QCOMPARE(app.dialogs.Messages(), QStringList());
    }

    static void AddToolRows(const char* suffix, const QStringList& tools = {"extract", "concat", "merge", "checksum"})
    {
        for (const QString& tool : tools)
            QTest::newRow(qPrintable(tool + suffix)) << tool;
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- Data that ends before the size ----
    // A read that gives nothing is the end of the file's data, whatever the size said: the copy ends
    // as at the end of the file, what was read is written and counted, and no box is shown.
    void dataEndingBeforeTheSize_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("dataEnd");
        for (const int end : {0, 5, 32768, 40000}) {
            for (const char* tool : {"extract", "concat", "merge", "checksum"})
                QTest::newRow(qPrintable(QStringLiteral("%1, data up to %2").arg(tool).arg(end))) << QString(tool) << end;
        }
    }
    void dataEndingBeforeTheSize()
    {
        QFETCH(QString, tool);
        QFETCH(int, dataEnd);
        const QByteArray bytes = PatternBytes(100000, 3);
        const QString source = app.WriteFile("source.bin", bytes);
        const QString destination = app.WriteFile("destination.bin", kOld);
        FaultySystem faults;
        faults.DataEndsAt(source, dataEnd);
        QVERIFY(RunToolToItsEnd(tool, source, destination));
        VerifyReadWhole(tool, bytes.left(dataEnd), destination);
        QCOMPARE(faults.OpenFiles(), 0);
        if (tool == "extract")
            QCOMPARE(Form3->Edit9->text(), QString("100000"));   // what the size said
        if (tool == "concat")
            QCOMPARE(Form5->Edit2->text(), QString("100004"));
    }

    // The same with a real file of the kernel's that says 4096 bytes and holds a few dozen, read
    // without the system-call table's stand-in.
    void realSysfsFileEnds_data()
    {
        QTest::addColumn<QString>("tool");
        AddToolRows("");
    }
    void realSysfsFileEnds()
    {
        QFETCH(QString, tool);
        const QString sysfs = ShortSysfsFile();
        if (sysfs.isEmpty())
            QSKIP("no sysfs file that holds less than its size, open for writing, on this system");
        QFile file(sysfs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray held = file.readAll();
        file.close();
        const QString destination = app.WriteFile("destination.bin", kOld);
        QVERIFY(RunToolToItsEnd(tool, sysfs, destination));
        VerifyReadWhole(tool, held, destination);
        QFile again(sysfs);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), held);   // only read
    }

    // ---- Growing past 2 GiB ----
    // A file that grows past 2 GiB while its checksum is read is read on to its new end, with the
    // position shown as a 64-bit count; /dev/zero, which has no end, is refused before a read.
    void checksumOfAFileGrowingPastTwoGibibytes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("grown from under 2 GiB to 3 GiB during the checksum") << "grown";
        QTest::newRow("/dev/zero") << "/dev/zero";
    }
    void checksumOfAFileGrowingPastTwoGibibytes()
    {
        QFETCH(QString, file);
        FaultySystem faults;
        QString name = file;
        if (file == "grown") {
            name = app.SparseFile("grows.bin", (qint64(1) << 31) - 1 - 100000);
            faults.GrowAt(name, qint64(1) << 30, qint64(3) << 30);
        } else if (!QFile::exists(name)) {
            QSKIP("no /dev/zero here");
        }
        RunTool("checksum", name, {});
        QVERIFY(app.dialogs.Errors().isEmpty());
        if (file == "grown") {
            QCOMPARE(Form4->Edit2->text(), QString::number(qint64(3) << 30));
            QVERIFY(!Form4->Edit4->text().isEmpty());
        } else {
            QCOMPARE(app.dialogs.Messages(),
                     QStringList{"La source est un périphérique sans fin, ni fichier ni disque : /dev/zero"});
            QVERIFY(Form4->Edit4->text().isEmpty());
        }
        QCOMPARE(faults.OpenFiles(), 0);
    }

    // ---- Names longer than 259 characters ----
    // A name is used whole, as a source and as a destination; the file named by its first 259
    // characters stays untouched, and is no "same file" of it.
    void longNamesReachTheirOwnFile_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("role");   // what the long name is: "source", "destination"
        for (const char* tool : {"extract", "concat", "merge", "checksum"})
            QTest::newRow(qPrintable(QStringLiteral("%1 from a long name").arg(tool))) << QString(tool) << "source";
        for (const char* tool : {"extract", "concat", "merge"})
            QTest::newRow(qPrintable(QStringLiteral("%1 into a long name").arg(tool))) << QString(tool) << "destination";
        // With the name cut, the destination would be the source and be refused.
        QTest::newRow("extract from the cut name into the long one") << "extract" << "cut source";
        QTest::newRow("concat from the cut name into the long one") << "concat" << "cut source";
        QTest::newRow("merge from the cut name into the long one") << "merge" << "cut source";
    }
    void longNamesReachTheirOwnFile()
    {
        QFETCH(QString, tool);
        QFETCH(QString, role);
        const LongName name = MakeLongName(app.Path("folders"));
        QCOMPARE(name.full.size(), 300);
        const QByteArray bytes = PatternBytes(70000, 5);
        QString source, destination;
        QByteArray read;
        if (role == "source") {
            QFile long_(name.full);
            QVERIFY(long_.open(QIODevice::WriteOnly));
            long_.write(bytes);
            long_.close();
            source = name.full;
            destination = app.WriteFile("destination.bin", kOld);
            read = bytes;
        } else {
            const bool fromCut = role == "cut source";
            source = fromCut ? name.cut : app.WriteFile("source.bin", bytes);
            read = fromCut ? QByteArray(kCutContent) : bytes;
            destination = name.full;
            if (tool == "merge") {   // the merge never creates its destination
                QFile old(name.full);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write(kOld);
            }
        }
        RunTool(tool, source, destination);
        VerifyReadWhole(tool, read, destination);
        QCOMPARE(app.ReadFile(name.cut), QByteArray(kCutContent));
        if (role == "source")
            QCOMPARE(app.ReadFile(name.full), bytes);
    }

    // A name the system refuses shows the system's refusal in the box, as any refused name does.
    void namesTheSystemRefuses_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("role");
        for (const char* tool : {"extract", "concat", "merge", "checksum"})
            QTest::newRow(qPrintable(QStringLiteral("%1 from a name too long").arg(tool))) << QString(tool) << "source";
        for (const char* tool : {"extract", "concat", "merge"})
            QTest::newRow(qPrintable(QStringLiteral("%1 into a name too long").arg(tool))) << QString(tool) << "destination";
    }
    void namesTheSystemRefuses()
    {
        QFETCH(QString, tool);
        QFETCH(QString, role);
        const QString tooLong = app.Path(QString(256, u'x'));   // one component over the system's 255 bytes
        const QString source = role == "source" ? tooLong : app.WriteFile("source.bin", "abc");
        const QString destination = role == "destination" ? tooLong : app.WriteFile("destination.bin", kOld);
        RunTool(tool, source, destination);
        QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::NameTooLong))});
        QVERIFY(!app.dialogs.Errors().constFirst().contains("Erreur E/S"));
        if (role == "source")
            QCOMPARE(app.ReadFile(destination), kOld);
        else
            QVERIFY(!QFile::exists(destination));
    }
};

QTEST_MAIN(tst_OddFiles)
#include "tst_oddfiles.moc"
