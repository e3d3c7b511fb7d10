// "Merge into": a file written into another, existing file from a typed position, in place; its
// dialogs and prompt, the refusals before anything is opened for writing, and faulty media.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "core/CommandBoundary.h"
#include "core/SharedState.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "tools/Form5.h"
#include "tools/Merge.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Used as the old content in many tests: if the destination still equals it afterwards, a refused
// merge has written nothing.
const QByteArray kTenZeros(10, '\0');
// The length is given so that all bytes are taken by count. The values differ from both 0 and 'd',
// the two fillers, so misplaced bytes show up.
const QByteArray kOneTwoThree("\1\2\3", 3);

}  // namespace

// Each test queues the answers to the dialogs, triggers the menu item, then checks the boxes shown
// and the bytes on disk. Fixture set-up and tear-down around each row keep files, answers and
// shared state from carrying over.
class tst_Merge : public QObject {
    Q_OBJECT
    AppFixture app;

    // The command as the user runs it: the source, the destination, then the position prompt.
    void RunCommand(const QString& source, const QString& destination, const QString& position)
    {
        // The answers are queued first because trigger() returns only when the command has ended,
        // dialogs included. Their order must match the order of the questions.
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerFile(destination);
        app.dialogs.AnswerPrompt(position);
        Form1->Mergeinto1->trigger();
    }

    // A list, so that comparing it with all messages also rules out a second box.
    static QStringList Done() { return {QStringLiteral("Merge done")}; }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // The rows cover the ways a source can meet the old end of the file: before it, on it, across
    // it and past it, followed by the number formats and the empty source.
    void writesTheSourceFromThePosition_data()
    {
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QByteArray>("expected");
        // These literals contain zero bytes, so the size must be given. Without it the array would
        // stop at the first zero and be empty.
        QTest::newRow("inside, at 4") << kTenZeros << kOneTwoThree << "4"
                                      << QByteArray("\0\0\0\0\1\2\3\0\0\0", 10);
        // Three bytes at 8 end at 11, so the ten-byte file grows by one.
        QTest::newRow("across the end, at 8") << kTenZeros << kOneTwoThree << "8"
                                              << QByteArray("\0\0\0\0\0\0\0\0\1\2\3", 11);
        QTest::newRow("appended, at 10") << kTenZeros << kOneTwoThree << "10" << kTenZeros + kOneTwoThree;
        // 7 + 3 = 10, exactly the old size, so the file must not grow.
        QTest::newRow("ending on the last byte, at 7") << kTenZeros << kOneTwoThree << "7"
                                                       << QByteArray("\0\0\0\0\0\0\0\1\2\3", 10);
        QTest::newRow("at 0") << kTenZeros << kOneTwoThree << "0" << kOneTwoThree + QByteArray(7, '\0');
        // The old content is 'd's here so that the two zeros of the gap can be told from it: 10 +
        // 2 + 3 = 15 bytes.
        QTest::newRow("past the end, at 12, leaves a gap of zeros")
            << QByteArray(10, 'd') << kOneTwoThree << "12" << QByteArray(10, 'd') + QByteArray(2, '\0') + kOneTwoThree;
        // "$" marks hexadecimal, so 16 old bytes stay in front, three are replaced and one
        // remains, 20 in all. Read as decimal 10, the source would land six bytes too early.
        QTest::newRow("$10 is sixteen") << QByteArray(20, 'd') << kOneTwoThree << "$10"
                                        << QByteArray(16, 'd') + kOneTwoThree + QByteArray(1, 'd');
        // Blanks in front of the number are accepted, whereas one behind it is an error, as
        // positionThatIsNoNumber() shows.
        QTest::newRow("0x and blanks in front") << QByteArray(20, 'd') << kOneTwoThree << "  0x2"
                                                << QByteArray(2, 'd') + kOneTwoThree + QByteArray(15, 'd');
        QTest::newRow("longer source at 0 replaces all") << kTenZeros << PatternBytes(100000) << "0"
                                                         << PatternBytes(100000);
        // The source is two blocks of 32768 and a rest of 4465 bytes. It ends at 120001, and the
        // 79999 old bytes behind it must survive, so the destination may not be truncated on
        // opening or at the end.
        QTest::newRow("several blocks into the middle") << QByteArray(200000, 'd') << PatternBytes(70001) << "50000"
            << QByteArray(50000, 'd') + PatternBytes(70001) + QByteArray(200000 - 120001, 'd');
        QTest::newRow("empty source") << kTenZeros << QByteArray() << "4" << kTenZeros;
        // With nothing to write the file isn't extended either: position 1000 leaves it at ten
        // bytes instead of filling a gap.
        QTest::newRow("empty source past the end") << kTenZeros << QByteArray() << "1000" << kTenZeros;
    }
    void writesTheSourceFromThePosition()
    {
        QFETCH(QByteArray, destination);
        QFETCH(QByteArray, source);
        QFETCH(QString, position);
        QFETCH(QByteArray, expected);
        // No fault is set on it. It serves to count the files that are open while the command
        // runs.
        FaultySystem watch;
        const QString from = app.WriteFile("source.bin", source);
        const QString into = app.WriteFile("dest.bin", destination);
        bool filesClosedAtMessage = false;
        // A later box overwrites the value of an earlier one, so what remains belongs to the last
        // box, "Merge done". Both files must be closed by the time the user reads it.
        app.dialogs.onBox = [&](const ShownBox&) { filesClosedAtMessage = watch.OpenFiles() == 0; };
        RunCommand(from, into, position);
        // The size is compared first because it gives a readable difference. The contents use
        // QVERIFY, which doesn't try to print large arrays.
        QCOMPARE(app.ReadFile(into).size(), expected.size());
        QVERIFY(app.ReadFile(into) == expected);
        QVERIFY(app.ReadFile(from) == source);
        QCOMPARE(app.dialogs.Messages(), Done());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(filesClosedAtMessage);
        // The merge leaves the shared block size at 1 when it has finished, so code that runs
        // after it can't count on the 32768 set at start-up.
        QCOMPARE(ChunkSize, 1);
        QVERIFY(!Form5->isVisible());   // the merge shows no window
        QVERIFY(Form5->Edit2->text().isEmpty());
    }

    void asksForTwoFilesThenThePosition()
    {
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        RunCommand(from, into, "4");
        const QList<ShownBox>& boxes = app.dialogs.shown;
        // Four boxes in a fixed order: two file dialogs, the prompt and the closing message. The
        // count comes first because the checks below index into the list.
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(int(boxes[0].kind), int(ShownBox::Kind::FileDialog));
        QCOMPARE(boxes[0].caption, QString("Open file 1"));
        QCOMPARE(int(boxes[1].kind), int(ShownBox::Kind::FileDialog));
        QCOMPARE(boxes[1].caption, QString("Select destination file"));
        QCOMPARE(boxes[1].value, QString());   // the open dialog, not the save dialog with "dmp"
        QCOMPARE(boxes[1].text, from);         // it opens on the source just chosen
        QCOMPARE(int(boxes[2].kind), int(ShownBox::Kind::Prompt));
        QCOMPARE(boxes[2].caption, QString("Merge"));
        QCOMPARE(boxes[2].text, QString("Position to start in file 2"));
        QCOMPARE(boxes[2].value, QString());
        QCOMPARE(boxes[3].text, QString("Merge done"));
        // Both files are asked for with the same open dialog, so its name ends as the destination.
        // The command has to keep the source's name before it asks the second time.
        QCOMPARE(OpenDialog1->FileName, into);
        // The dialog is shared with the other commands, so the titles set for the merge must be
        // gone afterwards.
        QVERIFY(OpenDialog1->Title.isEmpty());
        QCOMPARE(SaveDialog1->FileName, QString("dump"));   // never used
    }

    void cancelledDialogEndsSilently_data()
    {
        // The number serves twice: it says which dialog is cancelled and how many boxes may have
        // been shown by then.
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("source cancelled") << 1;
        QTest::newRow("destination cancelled") << 2;
    }
    void cancelledDialogEndsSilently()
    {
        QFETCH(int, cancelAt);
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        if (cancelAt == 1) {
            app.dialogs.CancelFile();
        } else {
            app.dialogs.AnswerFile(from);
            app.dialogs.CancelFile();
        }
        // Created before the command so that no opening of a file can escape it.
        ReadRecorder recorder;
        Form1->Mergeinto1->trigger();
        QCOMPARE(app.dialogs.shown.size(), cancelAt);   // no prompt, no box
        QVERIFY(recorder.Opened().isEmpty());
        QVERIFY(app.ReadFile(into) == kTenZeros);
    }

    void positionThatIsNoNumber_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // A cancelled prompt counts as an empty answer, so it ends in the same error as a field
        // left empty and isn't silent like a cancelled file dialog.
        QTest::newRow("prompt cancelled") << true << "" << "'' n'est pas une valeur entière correcte.";
        QTest::newRow("left empty") << false << "" << "'' n'est pas une valeur entière correcte.";
        QTest::newRow("letters") << false << "abc" << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("trailing blank") << false << "4 " << "'4 ' n'est pas une valeur entière correcte.";
        // This is 2^63, one above the largest signed 64-bit number. The error quotes the text as
        // typed.
        QTest::newRow("out of range") << false << "9223372036854775808"
                                      << "'9223372036854775808' n'est pas une valeur entière correcte.";
        // The same value in hexadecimal. It must be refused as well and not wrap round to a
        // negative position.
        QTest::newRow("hexadecimal out of range") << false << "$8000000000000000"
                                                  << "'$8000000000000000' n'est pas une valeur entière correcte.";
    }
    void positionThatIsNoNumber()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        app.dialogs.AnswerFile(from);
        app.dialogs.AnswerFile(into);
        if (cancel)
            app.dialogs.CancelPrompt();
        else
            app.dialogs.AnswerPrompt(typed);
        // The position is checked before either file is opened, so the recorder has to stay empty.
        ReadRecorder recorder;
        Form1->Mergeinto1->trigger();
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(recorder.Opened().isEmpty());   // no file opened
        QVERIFY(app.ReadFile(into) == kTenZeros);
    }

    void fileThatCannotBeOpened_data()
    {
        // Names the file and what is wrong with it. The test turns it into a changed path or a
        // changed permission.
        QTest::addColumn<QString>("broken");   // "source missing", ...
        QTest::addColumn<QString>("error");
        QTest::newRow("destination missing") << "destination missing" << "Fichier introuvable.";
        QTest::newRow("destination read-only") << "destination read-only" << "Accès au fichier refusé.";
        QTest::newRow("destination in a missing folder") << "destination folder" << "Nom de fichier incorrect.";
        QTest::newRow("source missing") << "source missing" << "Fichier introuvable.";
    }

    // The source is only read: one that may not be written is merged as any other, and stays as it was.
    void readOnlySourceIsMerged()
    {
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        // With its write permission gone, the source can be opened only if the merge asks for
        // reading alone.
        QVERIFY(QFile::setPermissions(from, QFile::ReadOwner));
        RunCommand(from, into, "4");
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.dialogs.Messages(), Done());
        QByteArray expected = kTenZeros;
        // The old and the new part have the same length, so this overwrites three bytes and leaves
        // the size at ten.
        expected.replace(4, kOneTwoThree.size(), kOneTwoThree);
        QCOMPARE(app.ReadFile(into), expected);
        // The merge must not have made the source writable to get at it.
        QVERIFY(!(QFile::permissions(from) & QFile::WriteOwner));
    }
    void fileThatCannotBeOpened()
    {
        QFETCH(QString, broken);
        QFETCH(QString, error);
        QString from = app.WriteFile("source.bin", kOneTwoThree);
        QString into = app.WriteFile("dest.bin", kTenZeros);
        // The good files are made in each row, and then one of the two paths is turned to a name
        // that doesn't exist. The files left behind show that nothing was written to them.
        if (broken == "destination missing")
            into = app.Path("nothere.bin");
        else if (broken == "destination folder")
            into = app.Path("nofolder/nothere.bin");
        else if (broken == "source missing")
            from = app.Path("nothere.bin");
        else
            QVERIFY(QFile::setPermissions(broken.startsWith("source") ? from : into, QFile::ReadOwner));
        RunCommand(from, into, "4");
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(!app.Exists("nothere.bin"));   // the merge never creates its destination
        QVERIFY(!app.Exists("nofolder"));
        // Read by their fixed names because "from" or "into" may now point to a path with no file.
        QVERIFY(app.ReadFile("dest.bin") == kTenZeros);
        QVERIFY(app.ReadFile("source.bin") == kOneTwoThree);
    }

    // A source with no end is refused in a plain box before the destination is opened.
    void endlessSourceIsRefused()
    {
        const QString pipe = app.Path("pipe");
        // The mode gives the owner read and write access, so the refusal can't come from
        // permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        ReadRecorder recorder;
        RunCommand(pipe, into, "0");
        QCOMPARE(app.dialogs.Messages(), QStringList{"La source est un tube (fifo), sans taille ni fin : " + pipe});
        QVERIFY(app.dialogs.Errors().isEmpty());
        // Opening a pipe for reading waits until someone writes to it, so the check must be made
        // without opening the source, or the command would hang.
        QVERIFY(recorder.Opened().isEmpty());
        QVERIFY(app.ReadFile(into) == kTenZeros);
    }

    // A negative number is a valid integer, so it passes the check that stops letters and blanks.
    // It is refused as a position, with an I/O error and not a conversion error.
    void negativePositionWritesNothing_data()
    {
        QTest::addColumn<QString>("position");
        QTest::newRow("-1") << "-1";
        QTest::newRow("lowest") << "-2147483648";
    }
    void negativePositionWritesNothing()
    {
        QFETCH(QString, position);
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        RunCommand(from, into, position);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 131."});
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(app.ReadFile(into) == kTenZeros);
    }

    // The rows name one file in several ways. Comparing the text of the paths would catch the
    // first two rows alone.
    void destinationThatIsTheSourceIsRefused_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("position");
        QTest::newRow("same path, at 0") << "same" << "0";
        QTest::newRow("same path, at 2") << "same" << "2";
        QTest::newRow("symbolic link, at 1") << "symlink" << "1";
        QTest::newRow("through .., at 3") << "dotdot" << "3";
        QTest::newRow("hard link, at 1") << "hardlink" << "1";
    }
    // A file merged into itself would read back what it had just written. At position 2 the first
    // block would cover offsets 2 to 32769, so the second read, from 32768, would start with two
    // bytes already replaced.
    void destinationThatIsTheSourceIsRefused()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, position);
        const QByteArray bytes = PatternBytes(70000);
        const QString from = app.WriteFile("source.bin", bytes);
        // A hard link has no path in common with the source even when links are resolved, so the
        // files have to be compared by identity.
        const QString into = app.Folder().AnotherSpelling(from, spelling);
        ReadRecorder recorder;
        RunCommand(from, into, position);
        QCOMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY(app.dialogs.Messages()[0] != "Merge done");
        // The message must name the destination as the user chose it, not the resolved path.
        QVERIFY(app.dialogs.Messages()[0].contains(into));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(recorder.Opened().isEmpty());
        QCOMPARE(QFileInfo(from).size(), qint64(bytes.size()));
        QVERIFY(app.ReadFile(from) == bytes);
    }

    // Positions and sizes are 64-bit: the source lands at its position past 2 and 4 GiB, and a source of
    // any size is written whole. The destination's writes below its last 4 KiB are dropped by the
    // stand-in (they would be gigabytes of zeros over zeros); its size and last bytes are real.
    void largeMerges_data()
    {
        QTest::addColumn<qint64>("sourceSize");
        QTest::addColumn<qint64>("destinationSize");
        QTest::addColumn<QString>("position");
        QTest::addColumn<qint64>("at");   // the position read
        const qint64 gib = qint64(1) << 30;
        // 2147483645 + 3 = 2147483648, the first size that doesn't fit a signed 32-bit number.
        QTest::newRow("end exactly at 2 GiB") << qint64(3) << qint64(10) << "2147483645" << qint64(2147483645);
        QTest::newRow("end past 2 GiB") << qint64(3) << qint64(10) << "2147483647" << qint64(2147483647);
        // 4294967295 is the largest unsigned 32-bit number, so the end lies beyond what 32 bits
        // can hold. Taken as signed 32-bit it would be -1.
        QTest::newRow("at $FFFFFFFF") << qint64(3) << qint64(10) << "$FFFFFFFF" << qint64(0xFFFFFFFF);
        QTest::newRow("at 8 GiB, hexadecimal") << qint64(3) << qint64(10) << "0x200000000" << 8 * gib;
        QTest::newRow("into a destination of 2 GiB") << qint64(3) << 2 * gib << "0" << qint64(0);
        // The write ends at 4294967293 in a file of 4294967297 bytes, so the size must stay as it
        // is.
        QTest::newRow("into a destination of 4 GiB + 1, near its end") << qint64(3) << 4 * gib + 1 << "4294967290"
                                                                        << qint64(4294967290);
        QTest::newRow("source of 2 GiB at 10") << 2 * gib << qint64(10) << "10" << qint64(10);
        QTest::newRow("source of 4 GiB + 1 over a destination of 4 GiB + 1") << 4 * gib + 1 << 4 * gib + 1 << "0"
                                                                              << qint64(0);
    }
    void largeMerges()
    {
        QFETCH(qint64, sourceSize);
        QFETCH(qint64, destinationSize);
        QFETCH(QString, position);
        QFETCH(qint64, at);
        // A sparse file has the full size but takes little room on disk, so sizes of several GiB
        // can be tested.
        const QString from = app.SparseFile("source.bin", sourceSize);
        {
            // Marks the last three bytes of the source, so finding them at the right place proves
            // that it was read to its end. The block closes the file, which writes out the
            // buffered bytes before the merge reads them.
            QFile source(from);
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.seek(sourceSize - 3));
            QCOMPARE(source.write("xyz", 3), qint64(3));
        }
        const QString into = app.SparseFile("dest.bin", destinationSize);
        const qint64 end = at + sourceSize;
        FaultySystem faults;
        // The limit is counted from the end of the merged part, so the three marked bytes are
        // really written and can be read back.
        faults.DropWritesBelow(into, end - 4096);
        RunCommand(from, into, position);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.dialogs.Messages(), Done());
        // The file grows only when the source ends past the old end. Three bytes at 0 in a file of
        // 2 GiB leave it at 2 GiB.
        QCOMPARE(QFileInfo(into).size(), std::max(end, destinationSize));
        QFile file(into);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(end - 3));
        QCOMPARE(file.read(3), QByteArray("xyz"));
        QCOMPARE(faults.OpenFiles(), 0);
    }

    // The end falls on 2147483647, the largest signed 32-bit number, just under the first row of
    // largeMerges(). No writes are dropped here, as three bytes are all the merge has to write.
    void endJustBelowTwoGibibytesIsWritten()
    {
        const QString from = app.WriteFile("source.bin", kOneTwoThree);
        const QString into = app.SparseFile("dest.bin", 10);
        RunCommand(from, into, "2147483644");   // the last byte lands at 2147483646
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.dialogs.Messages(), Done());
        QCOMPARE(QFileInfo(into).size(), qint64(2147483647));
        QFile file(into);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(2147483644));
        QCOMPARE(file.readAll(), kOneTwoThree);
    }

    void readOrWriteFailureNeverSaysDone_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("faultAt");   // offset in the source, or the size the disk allows
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("kept");      // source bytes that reach the destination
        QTest::addColumn<int>("oldSize");   // of the destination, which holds 'd's
        // The source is 70000 bytes and is written at 100, the old size in these first rows, so
        // what is kept is simply appended.
        QTest::newRow("first block unreadable") << "read" << 0 << "Erreur E/S 23." << 0 << 100;
        // Offset 40000 lies in the block from 32768 to 65535. That block is lost as a whole, so
        // 32768 bytes are kept.
        QTest::newRow("second block unreadable") << "read" << 40000 << "Erreur E/S 23." << 32768 << 100;
        // In the short last block, by contrast, the bytes before the unreadable one still arrive:
        // 69999 of 70000.
        QTest::newRow("last byte unreadable") << "read" << 69999 << "Erreur E/S 23." << 69999 << 100;
        // The file may reach 40100 bytes, and 100 of them are old content. The failing block is
        // written as far as it fits, which keeps 40000 source bytes.
        QTest::newRow("disk full in the second block") << "full" << 100 + 40000 << "Erreur E/S 112." << 40000 << 100;
        QTest::newRow("disk full at the start") << "full" << 100 << "Erreur E/S 112." << 0 << 100;
        // Over old content the unreadable block leaves the old bytes as they were.
        QTest::newRow("second block unreadable, over old content") << "read" << 40000 << "Erreur E/S 23." << 32768 << 100000;
        // The bytes kept end at 32868, before the old end at 40000, so the rest of the old content
        // must stay and the size must not change.
        QTest::newRow("second block unreadable, across the old end") << "read" << 40000 << "Erreur E/S 23." << 32768 << 40000;
    }
    void readOrWriteFailureNeverSaysDone()
    {
        QFETCH(QString, fault);
        QFETCH(int, faultAt);
        QFETCH(QString, error);
        QFETCH(int, kept);
        QFETCH(int, oldSize);
        const QByteArray bytes = PatternBytes(70000, 1);
        const QString from = app.WriteFile("source.bin", bytes);
        const QByteArray old(oldSize, 'd');
        const QString into = app.WriteFile("dest.bin", old);
        FaultySystem faults;
        if (fault == "read")
            faults.FailReads(from, faultAt, 1);
        else
            faults.DiskFullAt(into, faultAt);
        RunCommand(from, into, "100");
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(app.dialogs.Messages().isEmpty());
        QByteArray expected = old;
        // replace() overwrites where old bytes exist and appends where they run out, so one line
        // describes both a short and a long destination.
        expected.replace(100, kept, bytes.left(kept));
        QVERIFY(app.ReadFile(into) == expected);
        // The failure must leave the tool loop too, or the menu would stay disabled.
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    void longMergeOverOldContent_data()
    {
        // Past its first MiB a source goes in runs of blocks over the old content, a read and a write a
        // run; a fault in a run must act as it does on a block of its own.
        constexpr int kMiB = 1 << 20;
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("faultAt");   // offset in the source
        QTest::addColumn<QString>("error"); // empty: the merge ends as done
        QTest::addColumn<int>("kept");      // source bytes that reach the destination
        QTest::addColumn<int>("oldSize");
        // 3146505 bytes, the size of the source built in longMergeOverOldContent(). The two
        // expressions must be changed together.
        const int size = 3 * kMiB + 777;
        // Written at 12345, the source ends at 3158850, well inside the 5242880 old bytes. In the
        // next row the old content ends at 2097152, part way through the copy.
        QTest::newRow("inside the old content") << "" << 0 << "" << size << 5 * kMiB;
        QTest::newRow("across the old end") << "" << 0 << "" << size << 2 * kMiB;
        // A write may take fewer bytes than it was given. The merge has to go on with the rest,
        // and this is no error.
        QTest::newRow("writes taken in part") << "short" << 0 << "" << size << 5 * kMiB;
        // The run must be kept up to the start of the block that holds the bad byte, 32768 past
        // the 2 MiB mark, as when blocks are read singly.
        QTest::newRow("unreadable block in a run") << "read" << 2 * kMiB + 40000 << "Erreur E/S 23." << 2 * kMiB + 32768
                                                   << 5 * kMiB;
        QTest::newRow("unreadable last byte") << "read" << size - 1 << "Erreur E/S 23." << size - 1 << 5 * kMiB;
        // Here the read gives back the good bytes before the fault and then stops. The result must
        // match the row where the whole read fails.
        QTest::newRow("read of a run stopping at an unreadable block")
            << "medium" << 2 * kMiB + 40000 << "Erreur E/S 23." << 2 * kMiB + 32768 << 5 * kMiB;
    }
    void longMergeOverOldContent()
    {
        QFETCH(QString, fault);
        QFETCH(int, faultAt);
        QFETCH(QString, error);
        QFETCH(int, kept);
        QFETCH(int, oldSize);
        const QByteArray bytes = PatternBytes(3 * (1 << 20) + 777, 3);
        const QString from = app.WriteFile("source.bin", bytes);
        const QByteArray old(oldSize, 'd');
        const QString into = app.WriteFile("dest.bin", old);
        FaultySystem faults;
        if (fault == "read")
            faults.FailReads(from, faultAt, 1);
        else if (fault == "medium")
            faults.FailReadsAfterPart(from, faultAt, 1);
        else if (fault == "short")
            faults.ShortWrites(into, 10000);
        // 12345 isn't a multiple of the block size, so the blocks of the source don't line up with
        // those of the destination.
        RunCommand(from, into, "12345");
        QByteArray expected = old;
        expected.replace(12345, kept, bytes.left(kept));
        const QByteArray result = app.ReadFile(into);
        QCOMPARE(result.size(), expected.size());
        QVERIFY(result == expected);
        // A row without an error text expects success, and the other rows must show the error and
        // no "Merge done".
        if (error.isEmpty()) {
            QVERIFY(app.dialogs.Errors().isEmpty());
            QCOMPARE(app.dialogs.Messages(), Done());
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList{error});
            QVERIFY(app.dialogs.Messages().isEmpty());
        }
    }

    // ChunkSize is shared, so other code can change it while a merge is running. The rows give
    // useless values, values above the 32768 limit and a smaller valid one.
    void blockSizeChangedDuringTheCopy_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
        QTest::newRow("65536") << 65536;
        QTest::newRow("100000") << 100000;
        QTest::newRow("4096") << 4096;
    }
    void blockSizeChangedDuringTheCopy()
    {
        QFETCH(int, value);
        const QByteArray bytes = PatternBytes(100000, 2);
        const QString from = app.WriteFile("source.bin", bytes);
        const QString into = app.WriteFile("dest.bin", QByteArray(50, 'd'));
        ReadRecorder recorder;
        int changes = 0;
        // 65536 is the start of the third block, so two blocks are done when the value changes.
        // The counter is raised only at that offset, and the value is set the first time alone.
        recorder.beforeRead = [&](const RecordedRead& read) {
            if (read.offset == 65536 && changes++ == 0)
                ChunkSize = value;
        };
        RunCommand(from, into, "5");
        // Without this the test would pass even if the change had never been made.
        QVERIFY(changes >= 1);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.dialogs.Messages(), Done());
        QVERIFY(app.ReadFile(into) == QByteArray(5, 'd') + bytes);
        // Whatever the shared value, a read must ask for at least one byte, or the copy would not
        // advance, and for no more than one block. The source stays below 1 MiB, where longer runs
        // would begin.
        for (const RecordedRead& read : recorder.Reads())
            QVERIFY2(read.count >= 1 && read.count <= 32768, qPrintable(QString::number(read.count)));
    }

    void closingTheMainWindowEndsTheCopyAfterItsBlock()
    {
        const QByteArray bytes = PatternBytes(200000, 3);
        const QString from = app.WriteFile("source.bin", bytes);
        const QString into = app.WriteFile("dest.bin", QByteArray(10, 'd'));
        Form1->show();
        FaultySystem watch;
        ReadRecorder recorder;
        // Closes the window just before the second block is read. The flag keeps a repeated read
        // at that offset from closing it again.
        recorder.beforeRead = [&](const RecordedRead& read) {
            if (read.offset == 32768 && !ApplicationTerminated())
                Form1->close();
        };
        RunCommand(from, into, "10");
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());   // never "Merge done" for an unfinished copy
        // The block under way is still read and written, so two blocks arrive, 65536 bytes behind
        // the ten old ones, and then the copy stops.
        QVERIFY(app.ReadFile(into) == QByteArray(10, 'd') + bytes.left(65536));
        // An interrupted merge must close both files just as a finished one does.
        QCOMPARE(watch.OpenFiles(), 0);
    }

    void toolsMenuIsDisabledWhileTheCopyRuns()
    {
        const QString from = app.WriteFile("source.bin", PatternBytes(40000));
        const QString into = app.WriteFile("dest.bin", kTenZeros);
        ReadRecorder recorder;
        QList<bool> enabled;
        // trigger() doesn't return until the copy ends, so the menu's state can be sampled only
        // from inside a read.
        recorder.beforeRead = [&](const RecordedRead&) { enabled << Form1->Outils1->menuAction()->isEnabled(); };
        RunCommand(from, into, "0");
        // An empty list would satisfy the next check without proving anything.
        QVERIFY(!enabled.isEmpty());
        QVERIFY(!enabled.contains(true));
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }
};

// Runs the tests with a QApplication, which the forms and menus need. The generated moc code
// included below belongs to the class above, so it has to follow it.
QTEST_MAIN(tst_Merge)
#include "tst_merge.moc"
