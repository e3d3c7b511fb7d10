// "CRC32": the checksum of a whole file in the Checksum window, its reads, its dialog, a read-only
// file, missing and unreadable files, and random files against zlib's crc32().

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "core/AlignedBuffer.h"
#include "tools/Checksum.h"
#include "tools/Crc32.h"
#include "tools/SegmentReads.h"
#include "tools/Form4.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

using Offsets = QList<std::int64_t>;

namespace {

// Gives the text Edit4 is expected to show, computed by zlib rather than by the program. The
// crc32() call on Z_NULL returns zlib's start value, so an empty array yields "$00000000". The
// length passes through uInt, so one call covers less than 4 GiB; the largest array passed here is
// under 300 MiB.
QString ZlibText(const QByteArray& bytes)
{
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                            uInt(bytes.size()));
    // Pads to eight digits before upper-casing: 0x5DF8DA becomes "$005DF8DA". Without the padding,
    // values with leading zeros would not match the window's text.
    return QStringLiteral("$%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// The same size and seed give the same bytes, so a failing row can be run again unchanged. Most of
// the array is filled as 32-bit words, which keeps arrays of hundreds of MiB quick to make.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // Fills the bytes left over when the size is not a multiple of 4. For 8 MiB - 1 the words
    // cover 8388604 bytes and this loop writes the last 3; without it they would stay
    // uninitialized.
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

// 64 bits wide so that products stay exact: 4096 * kMiB is 2^32, which would overflow an int.
constexpr qint64 kMiB = qint64(1) << 20;

}  // namespace

// The tests drive the command through its menu action, then compare the dialog boxes, the position
// in Edit2 and the checksum in Edit4. Qt Test calls init() and cleanup() around each data row, so
// the fixture is set up anew for each one. FaultySystem and ReadRecorder objects are made before
// the command runs, because they have to be in place for its opens and reads.
class tst_Checksum : public QObject {
    Q_OBJECT
    AppFixture app;

    // Queues the answer first, because triggering the action is what brings up the file dialog.
    // Callers look at the fields as soon as this returns, so they rely on the whole run ending
    // inside trigger().
    void RunCommand(const QString& name)
    {
        app.dialogs.AnswerFile(name);
        Form1->Checksum1->trigger();
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void showsTheChecksumOfTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("crc");
        QTest::newRow("empty file") << QByteArray() << "$00000000";
        QTest::newRow("check text 123456789") << QByteArray("123456789") << "$CBF43926";
        // This text and the next one are picked for their CRCs, which start with zero digits and
        // would come out short if the window did not pad them.
        QTest::newRow("two leading zero digits") << QByteArray("tessevo 303") << "$005DF8DA";
        QTest::newRow("one leading zero digit") << QByteArray("33") << "$0A6216D9";
        // Exactly one block of the checksum's reads, so the end of the data falls on a block
        // boundary.
        QTest::newRow("32768 zero bytes") << QByteArray(32768, '\0') << "$011FFCA6";
        QTest::newRow("every byte value, 128 times") << PatternBytes(32768) << "$217726B2";
        QTest::newRow("lower-case hex digits come out upper-case") << QByteArray("a") << "$E8B7BE43";
    }
    void showsTheChecksumOfTheWholeFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, crc);
        QCOMPARE(ZlibText(bytes), crc);   // the table's values are the standard's
        FaultySystem watch;
        const QString name = app.WriteFile("file.bin", bytes);
        RunCommand(name);
        QCOMPARE(Form4->Edit4->text(), crc);
        QCOMPARE(Form4->Edit2->text(), QString::number(bytes.size()));
        QVERIFY(Form4->isVisible());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        // A file handle left open by the run would show up here as a count above 0.
        QCOMPARE(watch.OpenFiles(), 0);
        QVERIFY(app.ReadFile(name) == bytes);
    }

    // Sizes that are whole blocks, so that every read of the checksum is one call of the system.
    void readsBlocksUntilAnEmptyRead_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<Offsets>("offsets");
        QTest::newRow("empty: one empty read") << 0 << Offsets{0};
        QTest::newRow("exactly 32768: two passes") << 32768 << Offsets{0, 32768};
        // Three whole blocks need four reads: the one at 98304 finds nothing, and that is how the
        // end is recognised.
        QTest::newRow("three blocks") << 98304 << Offsets{0, 32768, 65536, 98304};
    }
    void readsBlocksUntilAnEmptyRead()
    {
        QFETCH(int, size);
        QFETCH(Offsets, offsets);
        const QByteArray bytes = PatternBytes(size, 4);
        const QString name = app.WriteFile("file.bin", bytes);
        ReadRecorder recorder;
        RunCommand(name);
        Offsets seen;
        for (const RecordedRead& read : recorder.Reads()) {
            seen << read.offset;
            // The full block is asked for even at the end of the file; the size is not used to
            // shorten the last request.
            QCOMPARE(read.count, std::int64_t(32768));
        }
        // Compared unsorted, so a repeated, skipped or out-of-order read fails the test.
        QCOMPARE(seen, offsets);
        QCOMPARE(Form4->Edit2->text(), QString::number(size));
        QCOMPARE(Form4->Edit4->text(), ZlibText(bytes));
        QCOMPARE(ChunkSize, kDefaultChunkSize);   // the checksum has blocks of its own
    }

    // A checksum never changes the file it reads: a read-only file is read as it is and stays read-only.
    void readOnlyFileIsChecksummedAndLeftReadOnly()
    {
        const QString name = app.WriteFile("file.bin", "123456789");
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(name, readOnly));
        RunCommand(name);
        QCOMPARE(Form4->Edit4->text(), QString("$CBF43926"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        // permissions() can also report flags for the current user, which would make a plain
        // comparison fail. The mask keeps just the owner, group and other bits that were set
        // above.
        QCOMPARE(QFile::permissions(name) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::WriteOther | QFile::ExeOther),
                 readOnly);
    }

    void fileThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << "nothere.bin" << "Fichier introuvable.";
        // An absent folder has an error text of its own, distinct from that of an absent file in
        // an existing folder.
        QTest::newRow("missing folder") << "nofolder/nothere.bin" << "Nom de fichier incorrect.";
    }
    void fileThatCannotBeOpened()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Stale values are put in both fields so that the empty texts checked below prove the
        // failed run cleared them.
        Form4->Edit2->setText("123");          // from an earlier run
        Form4->Edit4->setText("$CBF43926");
        RunCommand(app.Path(name));
        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->Edit2->text(), QString());
        QCOMPARE(Form4->Edit4->text(), QString());
        // The failed open must not leave a newly created file behind.
        QVERIFY(!app.Exists(name));
    }

    // Files of any size: a sparse file of zeros with "end" in its last three bytes, held against zlib's
    // CRC-32 of the same bytes (the zeros' part by crc32_combine, doubling a block of zeros).
    void largeFilesAreChecksummed_data()
    {
        // The sizes lie around the limits of 32-bit numbers. 2 GiB - 1 is the largest signed
        // value, and 4 GiB + 1 would be cut to 1 in an unsigned one, so a narrowed size or offset
        // changes the result.
        QTest::addColumn<qint64>("size");
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("2 GiB - 1") << 2 * gib - 1;
        QTest::newRow("2 GiB") << 2 * gib;
        QTest::newRow("4 GiB + 1") << 4 * gib + 1;
        QTest::newRow("8 GiB") << 8 * gib;
    }
    void largeFilesAreChecksummed()
    {
        QFETCH(qint64, size);
        const QString name = app.SparseFile("big.bin", size);
        {
            // The inner scope closes the file, which flushes the three bytes to disk before the
            // command reads them.
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(size - 3));
            QCOMPARE(file.write("end", 3), qint64(3));
        }
        RunCommand(name);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit2->text(), QString::number(size));

        const QByteArray zeros(1 << 20, '\0');
        // The CRC of 1 MiB of zeros, from which the longer runs are derived without hashing
        // gigabytes.
        const uLong zeroBlock = crc32(0L, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
        uLong value = crc32(0L, Z_NULL, 0);
        qint64 left = size - 3;
        // Whole blocks of zeros, then the rest of them, then "end".
        uLong blockCrc = zeroBlock;
        qint64 blockLength = zeros.size();
        QList<std::pair<uLong, qint64>> powers;   // zeros of 1 MiB × 2^k
        // Each pass joins a run of zeros to itself, doubling its length. For 2 GiB - 1, left is
        // 2147483644 and the list holds eleven runs, from 1 MiB to 1 GiB.
        while (blockLength <= left) {
            powers.append({blockCrc, blockLength});
            blockCrc = crc32_combine(blockCrc, blockCrc, z_off_t(blockLength));
            blockLength *= 2;
        }
        // Takes the longest runs first, each at most once, as with the binary digits of a number.
        // For 2 GiB - 1 all eleven are used, 2047 MiB together, and left falls to 1048572.
        for (qsizetype k = powers.size() - 1; k >= 0; --k) {
            if (powers[k].second <= left) {
                value = crc32_combine(value, powers[k].first, z_off_t(powers[k].second));
                left -= powers[k].second;
            }
        }
        // What is left is now under 1 MiB, so the zeros array is long enough to supply it.
        value = crc32(value, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(left));
        value = crc32(value, reinterpret_cast<const Bytef*>("end"), 3);
        QCOMPARE(Form4->Edit4->text(), QStringLiteral("$%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper());
    }

    // A source with no end is refused before a byte is read, in a plain box.
    void endlessSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("fifo") << "fifo";
    }
    void endlessSourcesAreRefused()
    {
        QFETCH(QString, kind);
        QString name = kind;
        QString message;
        if (kind == "fifo") {
            name = app.Path("pipe");
            // Opening a fifo for reading normally waits for a writer, and there is none here. A
            // command that did so would hang instead of failing a comparison.
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            message = "La source est un tube (fifo), sans taille ni fin : " + name;
        } else {
            if (!QFile::exists(name))
                QSKIP("no /dev/zero here");
            message = "La source est un périphérique sans fin, ni fichier ni disque : " + name;
        }
        ReadRecorder recorder;
        RunCommand(name);
        QCOMPARE(app.dialogs.Messages(), QStringList{message});
        QVERIFY(app.dialogs.Errors().isEmpty());
        // The refusal has to come from what the source is, not from a read that failed.
        QVERIFY(recorder.Reads().isEmpty());
        QCOMPARE(Form4->Edit4->text(), QString());
    }

    void unreadableBlockEndsWithTheErrorBox_data()
    {
        QTest::addColumn<int>("faultAt");
        QTest::addColumn<QString>("position");   // Edit2 afterwards: the last position shown
        QTest::newRow("first block") << 0 << "";
        // Byte 40000 lies in the block that starts at 32768, so that start is the last position
        // shown.
        QTest::newRow("second block") << 40000 << "32768";
        // The last block starts at 3 × 32768 = 98304 and holds 1696 bytes; a fault in its final
        // byte loses the block as a whole.
        QTest::newRow("last byte") << 99999 << "98304";
    }
    void unreadableBlockEndsWithTheErrorBox()
    {
        QFETCH(int, faultAt);
        QFETCH(QString, position);
        const QString name = app.WriteFile("file.bin", PatternBytes(100000));
        FaultySystem faults;
        faults.FailReads(name, faultAt, 1);
        RunCommand(name);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 23."});
        QCOMPARE(Form4->Edit4->text(), QString());
        QCOMPARE(Form4->Edit2->text(), position);
        // One failure in all: the block is not tried again after the error.
        QCOMPARE(faults.FailedReads(), 1);
        // The run disables the menu while it reads, so the error path too has to enable it again.
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    // The whole blocks of a large file are read on several threads, each block once, in blocks of
    // 32768 bytes; the part block and the empty read that ends the file come last, in order. Random bytes,
    // so that segments joined out of order would change the value.
    void largeFileReadInWholeBlocksOnce_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("8 MiB - 1: read in order") << 8 * kMiB - 1;
        QTest::newRow("8 MiB: the smallest read on threads") << 8 * kMiB;
        QTest::newRow("16 MiB + 12345") << 16 * kMiB + 12345;
        // The size is still a multiple of the block, but the last 1 MiB segment is one block
        // short.
        QTest::newRow("a block short of 300 MiB") << 300 * kMiB - 32768;
    }
    void largeFileReadInWholeBlocksOnce()
    {
        QFETCH(qint64, size);
        const QByteArray bytes = RandomBytes(size, quint32(size));
        const QString name = app.WriteFile("large.bin", bytes);
        FaultySystem watch;
        ReadRecorder recorder;
        RunCommand(name);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit4->text(), ZlibText(bytes));
        QCOMPARE(Form4->Edit2->text(), QString::number(size));
        QCOMPARE(watch.OpenFiles(), 0);

        // At the end, what the part block asked for past the data and the empty read that ends it.
        const QList<RecordedRead> reads = recorder.Reads();
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.last().offset, size);
        QCOMPARE(reads.last().count, std::int64_t(32768));
        Offsets seen;
        for (const RecordedRead& read : reads) {
            // Reads at the very end may ask for less than a block and may occur more than once, so
            // they are left out of the list of blocks.
            if (read.offset == size)
                continue;
            seen << read.offset;
            QCOMPARE(read.count, std::int64_t(32768));
        }
        // Threads record their reads in no fixed order. Sorting keeps duplicates, so a block read
        // twice still differs from the expected list, as does one left out.
        std::sort(seen.begin(), seen.end());
        Offsets expected;
        // Includes the start of a part block: 16 MiB + 12345 gives 512 whole blocks and one more
        // offset at 16777216.
        for (qint64 offset = 0; offset < size; offset += 32768)
            expected << offset;
        QCOMPARE(seen, expected);
    }

    // The segments' registers, joined in order, give the file's CRC-32 however many threads read
    // them, the caller alone included; the caller's own reads stop when it is told to.
    void segmentsJoinedInOrderForAnyNumberOfReaders_data()
    {
        QTest::addColumn<int>("readers");
        QTest::addColumn<int>("helpers");   // the threads started beside the caller
        QTest::newRow("the caller alone") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("eight") << 8 << 7;
        // There are 21 segments, so 40 readers come down to 21: the caller and 20 helpers.
        QTest::newRow("more than the segments") << 40 << 20;
    }
    void segmentsJoinedInOrderForAnyNumberOfReaders()
    {
        QFETCH(int, readers);
        QFETCH(int, helpers);
        // Gives 21 segments of 1 MiB, the last one a block short, so that a join using a fixed
        // segment length would give a wrong value.
        const QByteArray bytes = RandomBytes(21 * kMiB - 32768, quint32(readers));
        const QString name = app.WriteFile("large.bin", bytes);
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        // The register is carried without its final XOR through all the joins; the XOR is applied
        // once, when the text is made below.
        std::uint32_t value = kCrc32Initial;
        {
            // Lives in an inner scope so that it is destroyed before the descriptor it reads from
            // is closed.
            SegmentReads reads(fd, bytes.size(), readers);
            QCOMPARE(reads.Count(), qint64(21));
            QCOMPARE(reads.Length(20), kMiB - 32768);
            QCOMPARE(reads.Helpers(), helpers);
            AlignedBuffer buffer(32768);
            int ownBlocks = 0;
            // The caller's loop has three choices in order of preference: join the next finished
            // segment, else read a free one itself, else wait for the helpers. Joining first keeps
            // the results in file order whichever thread finishes first.
            while (reads.Joined() < reads.Count()) {
                if (const SegmentReads::Result* result = reads.Next()) {
                    QCOMPARE(result->error, 0);
                    QCOMPARE(result->bytes, reads.Length(reads.Joined()));
                    // The join needs the length of the segment being added, since that decides how
                    // far the earlier register is advanced. The result is used before Release()
                    // gives it up.
                    value = Crc32Join(value, result->crc, std::uint64_t(result->bytes));
                    reads.Release();
                } else if (const qint64 segment = reads.Take(); segment >= 0) {
                    // The callback returns true each time, so the segment is read to its end. With
                    // no helpers, the segments all have to come through this branch.
                    QVERIFY(reads.Read(segment, buffer.data(), [&] { return ++ownBlocks > 0; }));
                } else {
                    reads.Pause();
                }
            }
            // With all segments joined there is none left to take, which is reported as -1.
            QCOMPARE(reads.Take(), qint64(-1));
            // Told to stop at its first block, a reader leaves the segment unread.
            SegmentReads again(fd, bytes.size(), 1);
            QCOMPARE(again.Take(), qint64(0));
            QVERIFY(!again.Read(0, buffer.data(), [] { return false; }));
            // Segment 0 was taken but its reading was stopped, so there must be no partial result
            // to join.
            QVERIFY(again.Next() == nullptr);
        }
        ::close(fd);
        QCOMPARE(QStringLiteral("$%1").arg(value ^ kCrc32FinalXor, 8, 16, QLatin1Char('0')).toUpper(), ZlibText(bytes));
    }

    // The first block that cannot be read ends it where a reading in order would: the position before
    // that block in Edit2, no checksum, the error box, every file closed.
    void unreadableBlockOfALargeFile_data()
    {
        QTest::addColumn<Offsets>("faults");
        QTest::addColumn<QString>("position");
        QTest::newRow("first block") << Offsets{0} << "";
        // 5 MiB + 100 lies in the block that starts at 5 × 1048576 = 5242880, the position
        // expected.
        QTest::newRow("inside the sixth segment") << Offsets{5 * kMiB + 100} << "5242880";
        QTest::newRow("last whole block") << Offsets{16 * kMiB - 1} << "16744448";
        QTest::newRow("the part block at the end") << Offsets{16 * kMiB + 5} << "16777216";
        // 3 MiB + 40000 falls in the second block of its segment, so the position is 3145728 +
        // 32768 = 3178496. The fault at 12 MiB must not be reported, even if a thread meets it
        // first.
        QTest::newRow("the earlier of two, read after the later") << Offsets{12 * kMiB + 7, 3 * kMiB + 40000}
                                                                   << "3178496";
    }
    void unreadableBlockOfALargeFile()
    {
        QFETCH(Offsets, faults);
        QFETCH(QString, position);
        const QString name = app.WriteFile("large.bin", RandomBytes(16 * kMiB + 1000, 7));
        FaultySystem faults_;
        for (std::int64_t at : faults)
            faults_.FailReads(name, at, 1);
        RunCommand(name);
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 23."});
        QCOMPARE(Form4->Edit4->text(), QString());
        QCOMPARE(Form4->Edit2->text(), position);
        // Just a lower bound: with two faults, how many are met depends on how far the threads get
        // before the run ends.
        QVERIFY(faults_.FailedReads() >= 1);
        QCOMPARE(faults_.OpenFiles(), 0);
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    // A file whose data end before its size, and one that grows while it is read: the checksum is that
    // of what a reading in order finds.
    void largeFileThatEndsEarlyOrGrows_data()
    {
        QTest::addColumn<qint64>("dataEnd");   // where the data end, or 0
        QTest::addColumn<qint64>("growAt");    // the read that makes the file 20 MiB long, or 0
        QTest::addColumn<qint64>("expected");  // the bytes the checksum covers
        QTest::newRow("data end inside a segment") << 9 * kMiB + 1000 << qint64(0) << 9 * kMiB + 1000;
        // Here a segment inside the nominal size turns out to hold no bytes at all, and the
        // checksum must end just before it.
        QTest::newRow("data end on a segment's start") << 4 * kMiB << qint64(0) << 4 * kMiB;
        QTest::newRow("grows at its end") << qint64(0) << 16 * kMiB << 20 * kMiB;
    }
    void largeFileThatEndsEarlyOrGrows()
    {
        QFETCH(qint64, dataEnd);
        QFETCH(qint64, growAt);
        QFETCH(qint64, expected);
        const QByteArray bytes = RandomBytes(16 * kMiB, 11);
        const QString name = app.WriteFile("large.bin", bytes);
        FaultySystem faults;
        if (dataEnd > 0)
            faults.DataEndsAt(name, dataEnd);
        if (growAt > 0)
            faults.GrowAt(name, growAt, 20 * kMiB);
        RunCommand(name);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit2->text(), QString::number(expected));
        // The 4 MiB of zeros stand for the part the file gains by growing. left() cuts the array
        // to what the row covers: all 20 MiB for the growing file, 9438184 bytes for the first
        // row.
        QCOMPARE(Form4->Edit4->text(), ZlibText((bytes + QByteArray(4 * kMiB, '\0')).left(expected)));
        QCOMPARE(faults.OpenFiles(), 0);
    }

    // Closing the main window while threads read ends the run as it does for a small file.
    void closingTheMainWindowDuringALargeFile()
    {
        const QString name = app.SparseFile("large.bin", 4096 * kMiB);
        Form1->show();
        FaultySystem watch;
        ReadRecorder recorder;
        // Set before the command starts, since RunCommand() returns only when the run is over. The
        // timer can fire only if the run handles events while its threads read.
        QTimer::singleShot(0, Form1, [] { Form1->close(); });   // at the first pass of events
        RunCommand(name);
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit4->text(), QString());
        // The whole file is 4096 × 32 = 131072 blocks, so fewer reads show that the run stopped
        // early.
        QVERIFY(recorder.Reads().size() < 4096 * 32);
        QCOMPARE(watch.OpenFiles(), 0);
    }

    void dialogHasNoTitleOfItsOwn()
    {
        const QString name = app.WriteFile("file.bin", "x");
        // A path chosen earlier is planted, so that the box can be seen to start from it.
        OpenDialog1->FileName = app.Path("earlier.bin");
        RunCommand(name);
        QCOMPARE(app.dialogs.shown.size(), 1);
        const ShownBox& box = app.dialogs.shown[0];
        QCOMPARE(int(box.kind), int(ShownBox::Kind::FileDialog));
        QCOMPARE(box.caption, QString());
        QCOMPARE(box.value, QString());              // the open dialog
        QCOMPARE(box.text, app.Path("earlier.bin"));  // it opens on the file chosen last
        QVERIFY(OpenDialog1->Title.isEmpty());
    }

    void cancelledDialogDoesNothing()
    {
        const QString name = app.WriteFile("file.bin", "x");
        // The write permission is taken away beforehand, so that a command that altered the
        // attributes despite the cancel would be noticed at the end.
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner));
        OpenDialog1->FileName = name;
        app.dialogs.CancelFile();
        ReadRecorder recorder;
        Form1->Checksum1->trigger();
        QVERIFY(!Form4->isVisible());
        QVERIFY(recorder.Opened().isEmpty());
        QVERIFY(!(QFile::permissions(name) & QFile::WriteOwner));   // not even the attributes
    }

    void toolsMenuIsDisabledWhileReading()
    {
        const QString name = app.WriteFile("file.bin", PatternBytes(100000));
        ReadRecorder recorder;
        QList<bool> enabled;
        // Samples the menu's state just before a read, while the run is under way; after the run
        // it would be too late to see it disabled.
        recorder.beforeRead = [&](const RecordedRead&) { enabled << Form1->Outils1->menuAction()->isEnabled(); };
        RunCommand(name);
        // 100000 bytes take three whole blocks and a part block, so at least four samples. The
        // check also keeps the next one from passing on an empty list.
        QVERIFY(enabled.size() >= 4);
        QVERIFY(!enabled.contains(true));
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
    }

    void closingTheMainWindowEndsTheRun()
    {
        const QString name = app.WriteFile("file.bin", PatternBytes(200000));
        Form1->show();
        FaultySystem watch;
        ReadRecorder recorder;
        recorder.beforeRead = [&](const RecordedRead& read) {
            // Closes at the second block, and just once, as the flag is set from then on.
            if (read.offset == 32768 && !ApplicationTerminated())
                Form1->close();
        };
        RunCommand(name);
        QVERIFY(ApplicationTerminated());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form4->Edit4->text(), QString());   // no checksum of part of the file
        // The reads at 0 and 32768, out of the seven blocks that 200000 bytes fill: the block at
        // which the window closes is still read, and none follows it.
        QCOMPARE(recorder.Reads().size(), 2);
        QCOMPARE(watch.OpenFiles(), 0);
    }

    void randomFilesMatchZlib_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("seed");
        // Mostly sizes at or next to powers of two, such as 15, 16 and 17, or 65535 and 65537,
        // where leftover bytes and block boundaries are handled. The fixed seeds give a row the
        // same bytes on each run.
        const int sizes[] = {2, 3, 7, 15, 16, 17, 63, 64, 65, 255, 4095, 4097, 32767, 65535, 65537, 100003, 262144};
        quint32 seed = 1;
        for (int size : sizes)
            QTest::newRow(qPrintable(QString("%1 bytes").arg(size))) << size << seed++;
    }
    void randomFilesMatchZlib()
    {
        QFETCH(int, size);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        const QString name = app.WriteFile("random.bin", bytes);
        RunCommand(name);
        QCOMPARE(Form4->Edit4->text(), ZlibText(bytes));
        QCOMPARE(Form4->Edit2->text(), QString::number(size));
    }

    void checksumWindowAtCreation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit1") << "Edit1" << QRect(16, 24, 97, 21) << "Current offset";
        QTest::newRow("Edit2") << "Edit2" << QRect(128, 24, 121, 21) << "";
        QTest::newRow("Edit3") << "Edit3" << QRect(16, 56, 97, 21) << "CRC32";
        QTest::newRow("Edit4") << "Edit4" << QRect(128, 56, 121, 21) << "";
    }
    void checksumWindowAtCreation()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // Looks the field up by object name, so the names in the table are themselves part of what
        // is tested.
        auto* edit = Form4->findChild<QLineEdit*>(name);
        QVERIFY(edit);
        QCOMPARE(edit->geometry(), geometry);
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
    }

    void checksumWindowItself()
    {
        QCOMPARE(Form4->windowTitle(), QString("Checksum"));
        // Checked before any command has run: the window exists from the start but stays hidden
        // until a checksum is asked for.
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Form4->Client()->size(), QSize(275, 90));
        QCOMPARE(Form4->pos(), QPoint(696, 262));
        QVERIFY(Form4->windowFlags() & Qt::Tool);
        QCOMPARE(Form4->font().pointSize(), 8);
        // Closing only hides it; the fields keep their texts for the next run to overwrite.
        const QString name = app.WriteFile("file.bin", "123456789");
        RunCommand(name);
        Form4->close();
        QVERIFY(Form4->isHidden());
        QCOMPARE(Form4->Edit4->text(), QString("$CBF43926"));
    }
};

QTEST_MAIN(tst_Checksum)
#include "tst_checksum.moc"
