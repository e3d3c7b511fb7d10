// The range copier (core/RangeCopier.h) between two open handles, over a damaged or full medium from
// FaultySystem: what one call copies at explicit offsets, where it says a read failed, what it leaves
// of a failed grain, its system copy and what it cuts off again, and its read ahead.

#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"
#include "support/TempFolder.h"

#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/RangeCopier.h"
#include "core/SystemCalls.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>

using namespace tessevo;
using namespace tessevo::test;

namespace {

QByteArray Bytes(qsizetype length, int seed = 0)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char('a' + (i * 7 + seed + i / 251) % 26);
    return bytes;
}

}  // namespace

class tst_RangeCopier : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> dir_;

    // The two handles as the tools open them: the source for reading only, the destination existing.
    void Open(FileHandle& source, const QString& sourcePath, FileHandle& destination, const QString& destinationPath)
    {
        source.Bind(sourcePath);
        source.OpenReadOnly();
        destination.Bind(destinationPath);
        destination.OpenExisting();
    }

private slots:
    void init() { dir_ = std::make_unique<TempFolder>(); }
    void cleanup()
    {
        Sys() = HostSystemCalls();
        dir_.reset();
    }

    // One run of 300 bytes from offset 100 of a 1000-byte source, into a destination of 50 bytes: over
    // its content at 20 (through the buffer, whatever the settings) or at its end (where the system
    // copies when asked). The system's copy and the buffer's give the same answers and the same bytes.
    void copiesARun_data()
    {
        QTest::addColumn<bool>("systemCopy");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("grain");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("inWrite");
        QTest::addColumn<bool>("ended");
        for (const bool system : {false, true}) {
            for (const int to : {20, 50}) {
                const auto row = [=](const char* name) -> QTestData& {
                    return QTest::addRow("%s, %s, %s", name, system ? "system copy" : "buffer",
                                         to == 20 ? "over content" : "at the end")
                        << system << to;
                };
                row("whole") << "" << 1 << 300 << 0 << false << false;
                row("other file systems") << "cross-device" << 1 << 300 << 0 << false << false;
                row("no such call") << "absent" << 1 << 300 << 0 << false << false;
                row("taken in parts") << "short writes" << 1 << 300 << 0 << false << false;
                row("data ending inside") << "data ends" << 1 << 100 << 0 << false << true;
                // A read failing at 250: nothing of the run is written when it is one grain. A medium
                // that gives the bytes before the damage first: in grains of 50, the three before the
                // failed one are written, and the failure lies from 100 + 150 on.
                row("unreadable byte, one grain") << "bad sector" << 300 << 0 << int(EIO) << false << false;
                row("unreadable byte after a part, grains of 50") << "bad after part" << 50 << 150 << int(EIO) << false
                                                                 << false;
                // A full disk at 120 + to - 20: what fits is written, a part of a grain included.
                row("disk full") << "disk full" << 50 << 100 << int(ENOSPC) << true << false;
            }
        }
    }
    void copiesARun()
    {
        QFETCH(bool, systemCopy);
        QFETCH(int, to);
        QFETCH(QString, fault);
        QFETCH(int, grain);
        QFETCH(int, done);
        QFETCH(int, error);
        QFETCH(bool, inWrite);
        QFETCH(bool, ended);
        const QByteArray source = Bytes(1000);
        const QByteArray old(50, 'T');
        const QString sourcePath = dir_->WriteFile("source", source);
        const QString targetPath = dir_->WriteFile("target", old);
        FaultySystem faults;
        static int s_refusals = 0;
        s_refusals = 0;
        if (fault == "cross-device") {
            Sys().copy_file_range = [](int, off_t*, int, off_t*, size_t, unsigned) -> ssize_t {
                ++s_refusals;
                errno = EXDEV;
                return -1;
            };
        } else if (fault == "absent") {
            Sys().copy_file_range = nullptr;
        } else if (fault == "short writes") {
            faults.ShortWrites(targetPath, 7);
        } else if (fault == "data ends") {
            faults.DataEndsAt(sourcePath, 200);
        } else if (fault == "bad sector") {
            faults.FailReads(sourcePath, 250, 1);
        } else if (fault == "bad after part") {
            faults.FailReadsAfterPart(sourcePath, 250, 1);
        } else if (fault == "disk full") {
            faults.DiskFullAt(targetPath, to + 100);
        }
        FileHandle from, into;
        Open(from, sourcePath, into, targetPath);
        {
            RangeCopier copier(from, into, {.systemCopy = systemCopy});
            const TransferResult copied = copier.Copy(100, to, 300, grain);
            QCOMPARE(copied.done, std::int64_t(done));
            QCOMPARE(copied.error, error);
            QCOMPARE(copied.inWrite, inWrite);
            QCOMPARE(copied.ended, ended);
            // A refusal for good is not asked again at the next run.
            if (fault == "cross-device") {
                QCOMPARE(copier.Copy(0, to + 300, 10).done, std::int64_t(10));
                QCOMPARE(s_refusals, systemCopy ? 1 : 0);
            }
        }
        QCOMPARE(from.Tell(), std::int64_t(0));   // the handles' positions are their own
        QCOMPARE(into.Tell(), std::int64_t(0));
        from.Close();
        into.Close();
        QCOMPARE(PeekIoStatus(), 0);   // the copier sets no status
        QByteArray expected = old;
        expected.replace(to, done, source.mid(100, done));
        if (fault == "cross-device")
            expected.replace(to + 300, 10, source.left(10));
        QCOMPARE(dir_->ReadFile(targetPath), expected);
    }

    // What the next pass of a rescue does: sector by sector, in any order, in place over a destination
    // that holds other bytes; an unreadable sector says where it is and leaves its place as it was.
    void sectorBySectorInPlace()
    {
        constexpr int kSector = 512;
        const QByteArray source = Bytes(8 * kSector, 3);
        const QString sourcePath = dir_->WriteFile("disk", source);
        const QString targetPath = dir_->WriteFile("image", QByteArray(8 * kSector, 'd'));
        FaultySystem faults;
        faults.AsBlockDevice(sourcePath, source.size(), kSector);
        faults.FailReads(sourcePath, 3 * kSector + 17, 1);
        FileHandle from, into;
        Open(from, sourcePath, into, targetPath);
        {
            RangeCopier copier(from, into, {.aroundTheCache = true});
            for (int sector = 7; sector >= 0; --sector) {
                const std::int64_t at = std::int64_t(sector) * kSector;
                const TransferResult copied = copier.Copy(at, at, kSector, kSector);
                QCOMPARE(copied.error, sector == 3 ? EIO : 0);
                QCOMPARE(copied.done, std::int64_t(sector == 3 ? 0 : kSector));
            }
            QCOMPARE(copier.FailedReadEnd(), std::int64_t(4 * kSector));
        }
        from.Close();
        into.Close();
        QByteArray expected = source;
        expected.replace(3 * kSector, kSector, QByteArray(kSector, 'd'));
        QCOMPARE(dir_->ReadFile(targetPath), expected);
        QVERIFY(faults.DirectReads(sourcePath) >= 7);   // around the cache: a bad sector costs that sector
        QCOMPARE(faults.FailedReads(), 1);
    }

    // Where the system's copy fails inside a run at the destination's end, the buffer goes on from the
    // last whole grain and tells a failed read from a failed write; what the system copied past that
    // grain is cut off again.
    void failedSystemCopyIsCutBackToItsGrains_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("size");   // of the destination afterwards
        QTest::addColumn<bool>("inWrite");
        QTest::newRow("unreadable byte") << "read" << 32768 << 32768 << false;
        QTest::newRow("disk full") << "full" << 40000 << 40000 << true;
    }
    void failedSystemCopyIsCutBackToItsGrains()
    {
        QFETCH(QString, fault);
        QFETCH(int, done);
        QFETCH(int, size);
        QFETCH(bool, inWrite);
        const QByteArray source = Bytes(100000, 5);
        const QString sourcePath = dir_->WriteFile("source", source);
        const QString targetPath = dir_->WriteFile("target", {});
        FaultySystem faults;
        if (fault == "read")
            faults.FailReads(sourcePath, 40000, 1);
        else
            faults.DiskFullAt(targetPath, 40000);
        FileHandle from, into;
        Open(from, sourcePath, into, targetPath);
        TransferResult copied;
        {
            RangeCopier copier(from, into, {.systemCopy = true});
            copied = copier.Copy(0, 0, 65536, 32768);
        }
        from.Close();
        into.Close();
        QCOMPARE(copied.done, std::int64_t(done));
        QCOMPARE(copied.error, fault == "read" ? EIO : ENOSPC);
        QCOMPARE(copied.inWrite, inWrite);
        QCOMPARE(dir_->ReadFile(targetPath), source.left(size));
        QVERIFY(faults.WrittenBytes(targetPath) > 32768);   // the system did copy past the grain
    }

    // The run after a run is read while that one is written, and taken when it is asked for; a read
    // ahead that fails stands for the run that takes it (the damaged area is not asked again), and
    // nothing past the limit is ever read ahead.
    void readAhead()
    {
        constexpr std::int64_t kMiB = 1 << 20;
        const QByteArray source = Bytes(4 * kMiB, 1);
        const QString sourcePath = dir_->WriteFile("source", source);
        const QString targetPath = dir_->WriteFile("target", {});
        FaultySystem faults;
        faults.FailReads(sourcePath, kMiB + kMiB / 2 + 10, 1);
        ReadRecorder recorder;
        FileHandle from, into;
        Open(from, sourcePath, into, targetPath);
        {
            RangeCopier copier(from, into);
            copier.ReadAheadBefore(4 * kMiB);
            QCOMPARE(copier.Copy(0, 0, kMiB, 32768).done, kMiB);
            QCOMPARE(faults.FailedReads(), 1);   // the read ahead of the next MiB met the damage
            const TransferResult failed = copier.Copy(kMiB, kMiB, kMiB / 2, 32768);
            QCOMPARE(failed.error, EIO);
            QCOMPARE(failed.done, std::int64_t(0));
            QCOMPARE(faults.FailedReads(), 1);
            QCOMPARE(copier.FailedReadEnd(), 2 * kMiB);
            // The blocks of the damaged area, one at a time: no read ahead into it.
            for (std::int64_t at = kMiB; at < 2 * kMiB; at += 32768) {
                const TransferResult block = copier.Copy(at, at, 32768, 32768);
                const bool bad = at <= kMiB + kMiB / 2 + 10 && kMiB + kMiB / 2 + 10 < at + 32768;
                QCOMPARE(block.error, bad ? EIO : 0);
            }
            QCOMPARE(faults.FailedReads(), 2);
            QCOMPARE(copier.Copy(2 * kMiB, 2 * kMiB, kMiB, 32768).done, kMiB);
            QCOMPARE(copier.Copy(3 * kMiB, 3 * kMiB, kMiB, 32768).done, kMiB);
        }
        from.Close();
        into.Close();
        const QString canonical = QFileInfo(sourcePath).canonicalFilePath();
        bool aheadTaken = false;
        for (const RecordedRead& read : recorder.Reads()) {
            if (read.path != canonical)
                continue;
            QVERIFY2(read.offset + read.count <= 4 * kMiB, qPrintable(QString::number(read.offset)));
            aheadTaken |= read.offset == 3 * kMiB && read.count == kMiB;
        }
        // The last run came from the read ahead: no read of its own asked for it again.
        int readsOfTheLast = 0;
        for (const RecordedRead& read : recorder.Reads())
            readsOfTheLast += read.path == canonical && read.offset == 3 * kMiB;
        QVERIFY(aheadTaken);
        QCOMPARE(readsOfTheLast, 1);
        const QByteArray written = dir_->ReadFile(targetPath);
        QCOMPARE(written.size(), source.size());
        QVERIFY(written.left(kMiB + kMiB / 2) == source.left(kMiB + kMiB / 2));
        QVERIFY(written.mid(kMiB + kMiB / 2 + 32768) == source.mid(kMiB + kMiB / 2 + 32768));
    }
};

QTEST_GUILESS_MAIN(tst_RangeCopier)
#include "tst_rangecopier.moc"
