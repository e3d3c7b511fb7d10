// The one read loop and the one write loop at an offset (core/PositionedIo.h), and what the handle and
// the copier built on them make of block devices, fifos and character devices. Short counts and broken calls
// come from FaultySystem, between the loops and the host.

#include "support/FaultySystem.h"
#include "support/TempFolder.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/RangeCopier.h"
#include "core/ReadAhead.h"
#include "core/SystemCalls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

QByteArray Bytes(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A descriptor the test owns, opened through the system-call table so the stand-in knows its file.
class Descriptor {
public:
    Descriptor(const QString& path, int flags) : fd_(Sys().open(QFile::encodeName(path).constData(), flags, 0644)) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            Sys().close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

class tst_PositionedIo : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> dir_;

private slots:
    void init() { dir_ = std::make_unique<TempFolder>(); }
    void cleanup() { dir_.reset(); }

    // ---- The read loop ----
    void readAt_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("perCall");       // 0: as the host gives
        QTest::addColumn<int>("interrupted");   // calls broken by a signal first
        QTest::addColumn<qint64>("done");
        QTest::addColumn<bool>("ended");
        QTest::newRow("whole, in one call") << 1000 << 0 << 1000 << 0 << 0 << qint64(1000) << false;
        QTest::newRow("short counts are gone on after") << 1000 << 0 << 1000 << 7 << 0 << qint64(1000) << false;
        QTest::newRow("broken calls are made again") << 1000 << 10 << 500 << 0 << 3 << qint64(500) << false;
        QTest::newRow("short and broken") << 1000 << 10 << 500 << 64 << 2 << qint64(500) << false;
        QTest::newRow("stops at the data's end") << 1000 << 900 << 500 << 0 << 0 << qint64(100) << true;
        QTest::newRow("stops at the end after short counts") << 1000 << 900 << 500 << 33 << 0 << qint64(100) << true;
        QTest::newRow("at the end") << 1000 << 1000 << 10 << 0 << 0 << qint64(0) << true;
        QTest::newRow("past the end") << 1000 << 5000 << 10 << 0 << 0 << qint64(0) << true;
        QTest::newRow("count 0") << 1000 << 0 << 0 << 0 << 0 << qint64(0) << false;
    }
    void readAt()
    {
        QFETCH(int, fileSize);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(int, perCall);
        QFETCH(int, interrupted);
        QFETCH(qint64, done);
        QFETCH(bool, ended);
        const QByteArray bytes = Bytes(fileSize);
        const QString path = dir_->WriteFile("f", bytes);
        FaultySystem faults;
        if (perCall > 0)
            faults.ShortReads(path, std::size_t(perCall));
        faults.Interrupt(path, interrupted);
        Descriptor fd(path, O_RDONLY);
        QByteArray buffer(count + 1, '#');
        const TransferResult result = ReadAt(fd.Get(), buffer.data(), count, offset);
        QCOMPARE(result.error, 0);
        QCOMPARE(result.done, std::int64_t(done));
        QCOMPARE(result.ended, ended);
        QCOMPARE(buffer.left(done), bytes.mid(offset, done));
        QCOMPARE(buffer[done], '#');   // nothing past what came
    }

    // A read on the helper thread gives what the same read gives on the caller's: the bytes, the end
    // of the data, a failure with the bytes before it.
    void readAheadGivesWhatTheReadGives_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failAt");   // -1: no failure
        QTest::newRow("whole") << 100 << 5000 << -1;
        QTest::newRow("to the data's end") << 9000 << 5000 << -1;
        QTest::newRow("a failure in the middle") << 0 << 8000 << 4321;
    }
    void readAheadGivesWhatTheReadGives()
    {
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(int, failAt);
        const QByteArray bytes = Bytes(10000);
        const QString path = dir_->WriteFile("f", bytes);
        FaultySystem faults;
        faults.ShortReads(path, 1000);
        if (failAt >= 0)
            faults.FailReadsAfterPart(path, failAt, 1);
        Descriptor fd(path, O_RDONLY);
        QByteArray here(count, '#');
        QByteArray ahead(count, '#');
        const TransferResult expected = ReadAt(fd.Get(), here.data(), count, offset);
        ReadAhead reader;
        QVERIFY(reader.Start(fd.Get(), ahead.data(), count, offset));
        QVERIFY(reader.Started());
        QVERIFY(!reader.Start(fd.Get(), ahead.data(), count, offset));   // one read at a time
        const TransferResult got = reader.Wait();
        QVERIFY(!reader.Started());
        QCOMPARE(got.done, expected.done);
        QCOMPARE(got.error, expected.error);
        QCOMPARE(got.ended, expected.ended);
        QCOMPARE(ahead, here);
        QCOMPARE(reader.Wait().done, std::int64_t(0));   // nothing started: nothing read
    }

    // The reader's end waits for a read under way, so the buffer and the descriptor may go after it.
    void readAheadEndsAfterItsRead()
    {
        const QByteArray bytes = Bytes(200000);
        const QString path = dir_->WriteFile("f", bytes);
        FaultySystem faults;
        faults.ShortReads(path, 7);   // many calls: still under way when the reader ends
        Descriptor fd(path, O_RDONLY);
        QByteArray buffer(bytes.size(), '#');
        {
            ReadAhead reader;
            QVERIFY(reader.Start(fd.Get(), buffer.data(), buffer.size(), 0));
        }
        QCOMPARE(buffer, bytes);
    }

    // A failing call ends the loop with its errno and the bytes before it.
    void readAtFailure()
    {
        const QByteArray bytes = Bytes(1000);
        const QString path = dir_->WriteFile("f", bytes);
        FaultySystem faults;
        faults.ShortReads(path, 100);
        faults.FailReads(path, 350, 1);
        Descriptor fd(path, O_RDONLY);
        QByteArray buffer(1000, '\0');
        const TransferResult result = ReadAt(fd.Get(), buffer.data(), 1000, 0);
        QCOMPARE(result.error, EIO);
        QCOMPARE(result.done, std::int64_t(300));
        QVERIFY(!result.ended);
        QCOMPARE(buffer.left(300), bytes.left(300));
    }

    // ---- The write loop ----
    void writeAt_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("perCall");
        QTest::addColumn<int>("interrupted");
        QTest::addColumn<int>("room");   // the disk is full at this size; 0: room enough
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("error");
        QTest::newRow("whole") << 0 << 1000 << 0 << 0 << 0 << qint64(1000) << 0;
        QTest::newRow("partial writes are gone on after") << 5 << 1000 << 9 << 0 << 0 << qint64(1000) << 0;
        QTest::newRow("broken calls are made again") << 0 << 1000 << 0 << 4 << 0 << qint64(1000) << 0;
        QTest::newRow("full disk: what fits, then ENOSPC") << 0 << 1000 << 0 << 0 << 600 << qint64(600) << ENOSPC;
        QTest::newRow("full disk after partial writes") << 100 << 1000 << 64 << 1 << 600 << qint64(500) << ENOSPC;
        QTest::newRow("count 0") << 0 << 0 << 0 << 0 << 0 << qint64(0) << 0;
    }
    void writeAt()
    {
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(int, perCall);
        QFETCH(int, interrupted);
        QFETCH(int, room);
        QFETCH(qint64, done);
        QFETCH(int, error);
        const QString path = dir_->WriteFile("f", {});
        FaultySystem faults;
        if (perCall > 0)
            faults.ShortWrites(path, std::size_t(perCall));
        if (room > 0)
            faults.DiskFullAt(path, room);
        faults.Interrupt(path, interrupted);
        const QByteArray bytes = Bytes(count);
        {
            Descriptor fd(path, O_RDWR);
            const TransferResult result = WriteAt(fd.Get(), bytes.constData(), count, offset);
            QCOMPARE(result.error, error);
            QCOMPARE(result.done, std::int64_t(done));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.size(), done > 0 ? offset + done : 0);
        QCOMPARE(written.mid(offset), bytes.left(done));
    }

    // ---- Block devices ----
    // The size of a block device is the device's own; fstat's 0 is not believed.
    void blockDeviceSize()
    {
        const QString path = dir_->WriteFile("sdz", Bytes(5000));
        FaultySystem faults;
        faults.AsBlockDevice(path, 4096);
        QCOMPARE(KindOf(path), FileKind::BlockDevice);
        FileHandle device;
        device.Bind(path);
        device.OpenReadOnly();
        QVERIFY(device.IsBlockDevice());
        QCOMPARE(device.Size(), std::int64_t(4096));
        device.Seek(4000);
        QVERIFY(!device.Eof());
        device.Seek(4096);
        QVERIFY(device.Eof());
        device.Close();
    }

    // The copier reads a block device around the cache where a read falls on its sectors; the other
    // reads, and all of them once the device refuses, go through the cache, with the same bytes.
    void readsAroundTheCache_data()
    {
        QTest::addColumn<QString>("refusal");   // "", "open", "read"
        QTest::addColumn<int>("sector");
        QTest::addColumn<bool>("around");       // whether the copier reads around the cache at first
        QTest::newRow("taken, 512-byte sectors") << "" << 512 << true;
        QTest::newRow("taken, 4096-byte sectors") << "" << 4096 << true;
        QTest::newRow("refused at the open") << "open" << 512 << false;
        QTest::newRow("refused at the first read") << "read" << 512 << true;
    }
    void readsAroundTheCache()
    {
        QFETCH(QString, refusal);
        QFETCH(int, sector);
        QFETCH(bool, around);
        const QByteArray bytes = Bytes(65536);
        const QString path = dir_->WriteFile("sdz", bytes);
        FaultySystem faults;
        faults.AsBlockDevice(path, bytes.size(), sector);
        if (!refusal.isEmpty())
            faults.RefuseDirect(path, refusal == "open");
        FileHandle device, out;
        device.Bind(path);
        device.OpenReadOnly();
        out.Bind(dir_->Path("out"));
        out.Create();
        {
            RangeCopier copier(device, out, {.readAhead = false, .aroundTheCache = true});
            QCOMPARE(copier.ReadsAroundTheCache(), around);
            // On the sectors: around the cache where it is taken.
            QCOMPARE(copier.Copy(0, 0, 8192).done, std::int64_t(8192));
            const int directAfterAligned = faults.DirectReads(path);
            QCOMPARE(directAfterAligned, refusal.isEmpty() ? 1 : 0);
            QCOMPARE(copier.ReadsAroundTheCache(), refusal.isEmpty());
            // Not on a sector: through the cache.
            QCOMPARE(copier.Copy(100, 8192, 1000).done, std::int64_t(1000));
            QCOMPARE(faults.DirectReads(path), directAfterAligned);
        }
        device.Close();
        out.Close();
        QCOMPARE(faults.OpenFiles(), 0);
        QFile result(dir_->Path("out"));
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.readAll() == bytes.left(8192) + bytes.mid(100, 1000));
    }

    // A regular file is never read around the cache.
    void noReadsAroundTheCacheForFiles()
    {
        const QString path = dir_->WriteFile("f", Bytes(100));
        FileHandle file, out;
        file.Bind(path);
        file.OpenReadOnly();
        out.Bind(dir_->Path("out"));
        out.Create();
        const RangeCopier copier(file, out, {.aroundTheCache = true});
        QVERIFY(!copier.ReadsAroundTheCache());
    }

    // A write asks the system for at most kLargestCachedWrite bytes a call, whatever the count.
    void writeCallSizes_data()
    {
        QTest::addColumn<int>("offset");   // where the write starts in the file and in the buffer
        QTest::newRow("on a page") << 0;
        QTest::newRow("off a page") << 100;
    }
    void writeCallSizes()
    {
        QFETCH(int, offset);
        constexpr std::int64_t kCount = 3 << 20;
        const QString path = dir_->Path("out");
        FaultySystem faults;
        FileHandle file;
        file.Bind(path);
        file.Create();
        const QByteArray bytes = Bytes(int(kCount + 4096));
        file.Seek(offset);
        QCOMPARE(file.Write(bytes.constData() + offset, kCount), kCount);
        file.Close();
        QCOMPARE(faults.LargestWrite(path), std::int64_t(kLargestCachedWrite));
        QFile result(path);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.readAll() == QByteArray(offset, '\0') + bytes.mid(offset, kCount));
    }

    // ---- Streams ----
    // Reading only never waits at a fifo for a writer, and refuses it, as it refuses a character device.
    void streamsRefusedForReading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("/dev/zero") << "/dev/zero";
    }
    void streamsRefusedForReading()
    {
        QFETCH(QString, kind);
        QString path = kind;
        if (kind == "fifo") {
            path = dir_->Path("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            QCOMPARE(KindOf(path), FileKind::Fifo);
        } else {
            if (!QFile::exists(path))
                QSKIP("no /dev/zero here");
            QCOMPARE(KindOf(path), FileKind::CharacterDevice);
        }
        FileHandle stream;
        stream.Bind(path);
        QElapsedTimer timer;
        timer.start();
        stream.OpenReadOnlyQuiet();
        QCOMPARE(TakeIoStatus(), int(IoCode::AccessDenied));
        QVERIFY(!stream.IsOpen());
        QVERIFY(timer.elapsed() < 5000);
    }

    void kindsOfNames()
    {
        QCOMPARE(KindOf(dir_->WriteFile("f", "x")), FileKind::Regular);
        QCOMPARE(KindOf(dir_->Path("")), FileKind::Folder);
        QCOMPARE(KindOf(dir_->Path("missing")), FileKind::Missing);
    }
};

QTEST_GUILESS_MAIN(tst_PositionedIo)
#include "tst_positionedio.moc"
