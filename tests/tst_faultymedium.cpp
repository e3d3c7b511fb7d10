// The damaged medium of the tests (FaultyMedium over the faulty file system): what it serves reads as its
// backing bytes, the bad areas fail as they were told (for ever or k times, whole or after the bytes
// before them, after their delay), each read reaches it at its own offset and size, writes reach the
// backing folder, the system sees no size where the file system has no statfs, a loop device over it
// fails at the bad sectors, and it goes away cleanly. Skipped where the machine offers no FUSE.

#include "support/FaultyMedium.h"
#include "support/LoopDevice.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace tessevo::test;

namespace {

constexpr std::uint64_t kSeed = 11;
constexpr std::int64_t kDiskSize = 1 << 20;

// What a read gave: the bytes, or the error.
struct ReadResult {
    QByteArray bytes;
    int error = 0;
};

ReadResult ReadAt(const QString& path, std::int64_t offset, std::int64_t size, int flags = 0)
{
    ReadResult result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // Aligned for O_DIRECT.
    void* buffer = nullptr;
    if (::posix_memalign(&buffer, 4096, std::size_t(std::max<std::int64_t>(size, 4096))) != 0)
        std::abort();
    const ssize_t got = ::pread(fd, buffer, std::size_t(size), off_t(offset));
    if (got < 0)
        result.error = errno;
    else
        result.bytes = QByteArray(static_cast<const char*>(buffer), qsizetype(got));
    std::free(buffer);
    ::close(fd);
    return result;
}

QByteArray Pattern(std::int64_t offset, std::int64_t count) { return FaultyMedium::PatternBytes(kSeed, offset, count); }

}  // namespace

class tst_FaultyMedium : public QObject {
    Q_OBJECT

private slots:
    // Served files read as their backing bytes, whole and at odd offsets: a generated one as its pattern,
    // one of the folder as the file there.
    void goodReadsGiveTheBackingBytes()
    {
        TempFolder backing;
        const QByteArray data = Pattern(12345, 300001);   // any bytes that do not repeat
        backing.WriteFile(QStringLiteral("data.bin"), data);
        FaultyMedium medium;
        medium.ServeFolder(backing.Root());
        medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
        TESSEVO_MOUNT_OR_SKIP(medium);

        QCOMPARE(QFileInfo(medium.Path(QStringLiteral("disk.img"))).size(), kDiskSize);
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("disk.img")), 0, kDiskSize).bytes, Pattern(0, kDiskSize));
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("disk.img")), 777, 1001).bytes, Pattern(777, 1001));
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("disk.img")), kDiskSize - 3, 100).bytes, Pattern(kDiskSize - 3, 3));
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("data.bin")), 0, data.size() + 10).bytes, data);
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("data.bin")), 70001, 5).bytes, data.mid(70001, 5));
        // Different seeds, different files; the same seed, the same file.
        QVERIFY(FaultyMedium::PatternBytes(kSeed + 1, 0, 4096) != Pattern(0, 4096));
        QCOMPARE(Pattern(100, 50), Pattern(0, 150).mid(100));
    }

    // One read beside or over a bad area: a good sector right beside a bad one reads (each read reaches
    // the file system at its own offset and size, with no page or read-ahead around it), a read that
    // touches the area fails with EIO; with "partial", a read from before the area gives the bytes
    // before it, and the read at the area fails. The same for a generated file and a file of the folder.
    void readsBesideAndOverABadArea_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("given");   // bytes the read gives; -1: EIO
        // The bad area is [8192, 8192 + 1024): sectors 16 and 17.
        for (const QString& file : {QStringLiteral("disk.img"), QStringLiteral("data.bin")}) {
            const QByteArray name = file.toLatin1();
            auto row = [&](const char* what) -> QTestData& { return QTest::newRow((name + ": " + what).constData()); };
            row("good sector before") << file << false << qint64(8192 - 512) << qint64(512) << qint64(512);
            row("good sector after") << file << false << qint64(8192 + 1024) << qint64(512) << qint64(512);
            row("first bad sector") << file << false << qint64(8192) << qint64(512) << qint64(-1);
            row("last bad byte") << file << false << qint64(8192 + 1023) << qint64(1) << qint64(-1);
            row("byte before the area") << file << false << qint64(8191) << qint64(1) << qint64(1);
            row("byte after the area") << file << false << qint64(8192 + 1024) << qint64(1) << qint64(1);
            row("block over the area") << file << false << qint64(0) << qint64(32768) << qint64(-1);
            row("block ending in it") << file << false << qint64(4096) << qint64(4097) << qint64(-1);
            row("partial, block over the area") << file << true << qint64(0) << qint64(32768) << qint64(8192);
            row("partial, from the area on") << file << true << qint64(8192) << qint64(4096) << qint64(-1);
            row("partial, from inside the area") << file << true << qint64(8704) << qint64(4096) << qint64(-1);
            row("partial, good sector after") << file << true << qint64(9216) << qint64(512) << qint64(512);
        }
    }
    void readsBesideAndOverABadArea()
    {
        QFETCH(QString, file);
        QFETCH(bool, partial);
        QFETCH(qint64, offset);
        QFETCH(qint64, size);
        QFETCH(qint64, given);
        TempFolder backing;
        backing.WriteFile(QStringLiteral("data.bin"), Pattern(0, 65536));
        FaultyMedium medium;
        medium.ServeFolder(backing.Root());
        medium.ServePattern(QStringLiteral("disk.img"), 65536, kSeed);
        medium.AddBadArea({file, 8192, 1024, kFailsForEver, 0, partial});
        TESSEVO_MOUNT_OR_SKIP(medium);

        const ReadResult result = ReadAt(medium.Path(file), offset, size);
        if (given < 0) {
            QCOMPARE(result.error, EIO);
        } else {
            QCOMPARE(result.error, 0);
            QCOMPARE(result.bytes, Pattern(offset, given));
        }
        // The file system saw that one read, as it was asked.
        const QList<MediumRead> reads = medium.Reads();
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads[0].file, file);
        QCOMPARE(reads[0].offset, offset);
        QCOMPARE(reads[0].size, size);
        QCOMPARE(reads[0].result, given);
        // The area fails for ever: the next read of it fails too.
        QCOMPARE(ReadAt(medium.Path(file), 8192, 512).error, EIO);
    }

    // Sectors that fail their first k reads, then read: read as a whole, the area fails k times; read
    // sector by sector, each sector does; a failed read of the whole area counts for each of its sectors.
    void failsKReadsThenReads_data()
    {
        QTest::addColumn<int>("fails");
        QTest::addColumn<bool>("bySector");
        QTest::newRow("k = 1, whole") << 1 << false;
        QTest::newRow("k = 2, whole") << 2 << false;
        QTest::newRow("k = 3, whole") << 3 << false;
        QTest::newRow("k = 2, sector by sector") << 2 << true;
    }
    void failsKReadsThenReads()
    {
        QFETCH(int, fails);
        QFETCH(bool, bySector);
        constexpr std::int64_t kArea = 20480, kLength = 2048;   // four sectors
        FaultyMedium medium;
        medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
        medium.AddBadArea({QStringLiteral("disk.img"), kArea, kLength, fails});
        TESSEVO_MOUNT_OR_SKIP(medium);
        const QString disk = medium.Path(QStringLiteral("disk.img"));

        const std::int64_t step = bySector ? 512 : kLength;
        for (int attempt = 0; attempt < fails; ++attempt) {
            for (std::int64_t at = kArea; at < kArea + kLength; at += step)
                QCOMPARE(ReadAt(disk, at, step).error, EIO);
        }
        for (std::int64_t at = kArea; at < kArea + kLength; at += step)
            QCOMPARE(ReadAt(disk, at, step).bytes, Pattern(at, step));
        QCOMPARE(ReadAt(disk, kArea, kLength).bytes, Pattern(kArea, kLength));   // and reads from then on
        QCOMPARE(medium.FailedReadsTouching(QStringLiteral("disk.img"), kArea, kLength),
                 fails * int(kLength / step));
        QCOMPARE(medium.ReadsTouching(QStringLiteral("disk.img"), kArea, kLength), (fails + 1) * int(kLength / step) + 1);

        // A read that met only part of the area counted for that part: the rest still fails its k reads.
        if (!bySector && fails == 1) {
            FaultyMedium other;
            other.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
            other.AddBadArea({QStringLiteral("disk.img"), kArea, kLength, 1});
            QVERIFY(other.Mount());
            const QString path = other.Path(QStringLiteral("disk.img"));
            QCOMPARE(ReadAt(path, kArea - 512, 1024).error, EIO);       // meets the first sector
            QCOMPARE(ReadAt(path, kArea, 512).bytes, Pattern(kArea, 512));
            QCOMPARE(ReadAt(path, kArea, kLength).error, EIO);          // the three others had not failed
            QCOMPARE(ReadAt(path, kArea, kLength).bytes, Pattern(kArea, kLength));
        }
    }

    // A failed read takes at least the area's delay; a good read beside it does not wait for it.
    void failedReadsTakeTheirDelay()
    {
        constexpr int kDelayMs = 60;
        FaultyMedium medium;
        medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
        medium.AddBadArea({QStringLiteral("disk.img"), 4096, 512, kFailsForEver, kDelayMs});
        medium.AddBadArea({QStringLiteral("disk.img"), 65536, 512, 1, kDelayMs});
        TESSEVO_MOUNT_OR_SKIP(medium);
        const QString disk = medium.Path(QStringLiteral("disk.img"));
        for (const std::int64_t at : {std::int64_t(4096), std::int64_t(65536)}) {
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(ReadAt(disk, at, 512).error, EIO);
            QVERIFY2(timer.elapsed() >= kDelayMs, qPrintable(QString::number(timer.elapsed())));
        }
        // The second area read once it failed once; the first fails again, as slowly.
        QCOMPARE(ReadAt(disk, 65536, 512).bytes, Pattern(65536, 512));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(ReadAt(disk, 0, 8192).error, EIO);
        QVERIFY(timer.elapsed() >= kDelayMs);
    }

    // Without statfs the system reports no size at all (0 blocks in all, 0 free), as it does for any FUSE
    // file system without the call; with it, the backing folder's figures.
    void statfsOrNone_data()
    {
        QTest::addColumn<bool>("withoutStatfs");
        QTest::newRow("without statfs") << true;
        QTest::newRow("with statfs") << false;
    }
    void statfsOrNone()
    {
        QFETCH(bool, withoutStatfs);
        TempFolder backing;
        FaultyMedium medium;
        medium.ServeFolder(backing.Root());
        if (withoutStatfs)
            medium.WithoutStatfs();
        TESSEVO_MOUNT_OR_SKIP(medium);
        struct statvfs served {}, host {};
        QCOMPARE(::statvfs(QFile::encodeName(medium.Root()).constData(), &served), 0);
        QCOMPARE(::statvfs(QFile::encodeName(backing.Root()).constData(), &host), 0);
        if (withoutStatfs) {
            QCOMPARE(served.f_blocks, fsblkcnt_t(0));
            QCOMPARE(served.f_bfree, fsblkcnt_t(0));
            QCOMPARE(served.f_bavail, fsblkcnt_t(0));
        } else {
            QCOMPARE(served.f_blocks, host.f_blocks);
            QCOMPARE(served.f_frsize, host.f_frsize);
            QVERIFY(served.f_bavail > 0);
        }
        // Through an open file too, as a program asks before a copy.
        const QString file = backing.WriteFile(QStringLiteral("a.bin"), "abc");
        const int fd = ::open(QFile::encodeName(medium.Path(QStringLiteral("a.bin"))).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        struct statvfs opened {};
        QCOMPARE(::fstatvfs(fd, &opened), 0);
        ::close(fd);
        QCOMPARE(opened.f_blocks, served.f_blocks);
        Q_UNUSED(file);
    }

    // A writable folder: writes, new files, renames, hard links, truncation and removals reach the
    // backing folder; a read-only medium refuses every change; a generated file is never written.
    void writesReachTheBackingFolder()
    {
        TempFolder backing;
        backing.WriteFile(QStringLiteral("disk.img"), QByteArray(10000, 'a'));
        FaultyMedium medium;
        medium.ServeFolder(backing.Root());
        medium.ServePattern(QStringLiteral("made.img"), 4096, kSeed);
        TESSEVO_MOUNT_OR_SKIP(medium);

        const QByteArray disk = QFile::encodeName(medium.Path(QStringLiteral("disk.img")));
        int fd = ::open(disk.constData(), O_RDWR);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "XYZ", 3, 5000), ssize_t(3));
        QCOMPARE(::fsync(fd), 0);
        ::close(fd);
        QByteArray expected(10000, 'a');
        expected.replace(5000, 3, "XYZ");
        QCOMPARE(backing.ReadFile(QStringLiteral("disk.img")), expected);

        const QByteArray fresh = QFile::encodeName(medium.Path(QStringLiteral("new.bin")));
        fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "hello", 5), ssize_t(5));
        QCOMPARE(::ftruncate(fd, 3), 0);
        ::close(fd);
        QCOMPARE(::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600), -1);
        QCOMPARE(errno, EEXIST);
        QCOMPARE(backing.ReadFile(QStringLiteral("new.bin")), QByteArray("hel"));
        QCOMPARE(QFileInfo(backing.Path(QStringLiteral("new.bin"))).permissions() & QFile::ReadGroup, QFile::Permissions());
        // Permissions and times, by name and through open descriptors, of a file and of a folder.
        fd = ::open(fresh.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::fchmod(fd, 0640), 0);
        const struct timespec times[2] = {{1000000, 0}, {2000000, 0}};
        QCOMPARE(::futimens(fd, times), 0);
        ::close(fd);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(backing.Path(QStringLiteral("new.bin"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
        QCOMPARE(info.st_mtim.tv_sec, time_t(2000000));
        const QByteArray sub = QFile::encodeName(medium.Path(QStringLiteral("sub")));
        QCOMPARE(::mkdir(sub.constData(), 0700), 0);
        fd = ::open(sub.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QCOMPARE(::fchmod(fd, 0750), 0);
        QCOMPARE(::fstat(fd, &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0750));
        QCOMPARE(::fsync(fd), 0);
        ::close(fd);
        QCOMPARE(::rmdir(sub.constData()), 0);
        QVERIFY(!backing.Exists(QStringLiteral("sub")));

        const QByteArray moved = QFile::encodeName(medium.Path(QStringLiteral("moved.bin")));
        QCOMPARE(::rename(fresh.constData(), moved.constData()), 0);
        QVERIFY(!backing.Exists(QStringLiteral("new.bin")));
        QCOMPARE(backing.ReadFile(QStringLiteral("moved.bin")), QByteArray("hel"));
        const QByteArray linked = QFile::encodeName(medium.Path(QStringLiteral("linked.bin")));
        QCOMPARE(::link(moved.constData(), linked.constData()), 0);
        struct stat one {}, other {};
        QCOMPARE(::stat(moved.constData(), &one), 0);
        QCOMPARE(::stat(linked.constData(), &other), 0);
        QCOMPARE(one.st_nlink, nlink_t(2));
        QCOMPARE(one.st_ino, other.st_ino);   // the backing files' own numbers
        QCOMPARE(::unlink(linked.constData()), 0);
        QCOMPARE(::unlink(moved.constData()), 0);
        QVERIFY(!backing.Exists(QStringLiteral("moved.bin")));
        // A file removed while open stays readable through its descriptor and leaves nothing behind.
        fd = ::open(disk.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::unlink(disk.constData()), 0);
        char byte = 0;
        QCOMPARE(::pread(fd, &byte, 1, 5001), ssize_t(1));
        QCOMPARE(byte, 'Y');
        ::close(fd);
        QCOMPARE(QDir(medium.Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("made.img")});

        const QByteArray made = QFile::encodeName(medium.Path(QStringLiteral("made.img")));
        QCOMPARE(::open(made.constData(), O_RDWR), -1);
        QCOMPARE(errno, EACCES);
        QCOMPARE(::unlink(made.constData()), -1);
    }

    void readOnlyRefusesChanges()
    {
        TempFolder backing;
        backing.WriteFile(QStringLiteral("disk.img"), QByteArray(100, 'a'));
        FaultyMedium medium;
        medium.ServeFolder(backing.Root());
        medium.ReadOnly();
        TESSEVO_MOUNT_OR_SKIP(medium);
        const QByteArray disk = QFile::encodeName(medium.Path(QStringLiteral("disk.img")));
        QCOMPARE(::open(disk.constData(), O_RDWR), -1);
        QCOMPARE(errno, EROFS);
        QCOMPARE(::open(QFile::encodeName(medium.Path(QStringLiteral("x"))).constData(), O_WRONLY | O_CREAT, 0600), -1);
        QCOMPARE(errno, EROFS);
        QCOMPARE(ReadAt(medium.Path(QStringLiteral("disk.img")), 0, 100).bytes, QByteArray(100, 'a'));
    }

    // A loop device over a served file stands for a damaged disk: O_DIRECT reads of its bad sectors fail
    // with EIO, the good sectors beside them read, and each reaches the file system as it was asked.
    void loopDeviceOverTheMedium()
    {
        FaultyMedium medium;
        medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
        medium.AddBadArea({QStringLiteral("disk.img"), 40960, 512});
        medium.AddBadArea({QStringLiteral("disk.img"), 81920, 4096, 2});
        TESSEVO_MOUNT_OR_SKIP(medium);
        std::unique_ptr<LoopDevice> loop = std::make_unique<LoopDevice>(medium.Path(QStringLiteral("disk.img")));
        if (!loop->Attached())
            QSKIP(qPrintable(loop->Refusal()));
        const QString device = loop->Device();
        QCOMPARE(ReadAt(device, 40960, 512, O_DIRECT).error, EIO);
        QCOMPARE(ReadAt(device, 40960 - 512, 512, O_DIRECT).bytes, Pattern(40960 - 512, 512));
        QCOMPARE(ReadAt(device, 40960 + 512, 512, O_DIRECT).bytes, Pattern(40960 + 512, 512));
        QCOMPARE(ReadAt(device, 32768, 32768, O_DIRECT).error, EIO);
        QCOMPARE(ReadAt(device, 81920, 4096, O_DIRECT).error, EIO);
        QCOMPARE(ReadAt(device, 81920, 4096, O_DIRECT).error, EIO);
        QCOMPARE(ReadAt(device, 81920, 4096, O_DIRECT).bytes, Pattern(81920, 4096));
        medium.ForgetReads();
        QCOMPARE(ReadAt(device, 0, 65536, O_DIRECT).error, EIO);
        bool reachedTheArea = false;
        for (const MediumRead& read : medium.Reads())
            reachedTheArea = reachedTheArea || (read.Failed() && read.offset <= 40960 && 40960 < read.offset + read.size);
        QVERIFY(reachedTheArea);
        loop.reset();
        QVERIFY(medium.Unmount());
    }

    // Unmounting: clean when nothing uses the medium (the mount point is a plain folder again and the
    // program has ended with success); lazy, and never hanging, when a file is still open; and at the end
    // of the object without a call.
    void unmountsCleanly()
    {
        QString mountPoint;
        {
            FaultyMedium medium;
            medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
            TESSEVO_MOUNT_OR_SKIP(medium);
            mountPoint = medium.Root();
            QVERIFY(medium.Mounted());
            QVERIFY(QFileInfo::exists(medium.Path(QStringLiteral("disk.img"))));
            QVERIFY(medium.Unmount());
            QVERIFY(!medium.Mounted());
            QVERIFY(!QFileInfo::exists(medium.Path(QStringLiteral("disk.img"))));
            QVERIFY(medium.Unmount());   // a second time: nothing to do
        }
        {
            FaultyMedium medium;
            medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
            QVERIFY(medium.Mount());
            const int fd = ::open(QFile::encodeName(medium.Path(QStringLiteral("disk.img"))).constData(), O_RDONLY);
            QVERIFY(fd >= 0);
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!medium.Unmount());   // busy: detached lazily, then ended
            QVERIFY(timer.elapsed() < 30000);
            char byte = 0;
            QCOMPARE(::pread(fd, &byte, 1, 0), ssize_t(-1));
            ::close(fd);
        }
        {
            FaultyMedium medium;
            medium.ServePattern(QStringLiteral("disk.img"), kDiskSize, kSeed);
            QVERIFY(medium.Mount());
            mountPoint = medium.Root();
        }
        QVERIFY(!QFileInfo::exists(mountPoint));   // unmounted and its folder gone with the object
    }

    // A layout the file system refuses is the test's own fault: the mount throws instead of skipping.
    void refusedSpecThrows()
    {
        FaultyMedium probe;
        probe.ServePattern(QStringLiteral("disk.img"), 4096, kSeed);
        TESSEVO_MOUNT_OR_SKIP(probe);
        probe.Unmount();
        FaultyMedium medium;
        medium.ServePattern(QStringLiteral("disk.img"), 4096, kSeed);
        medium.AddBadArea({QStringLiteral("/disk.img"), 0, 512});   // a name with a leading slash
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, medium.Mount());
        QVERIFY(!medium.Mounted());
    }

    // The rescue benchmark's disk: 256 MiB, 64 areas of 1 to 64 sectors and one zone of 4 MiB, sector
    // aligned, never touching, the same for the same seed and another for another.
    void damagedDiskLayout()
    {
        const DamagedDisk disk = MakeDamagedDisk();
        QCOMPARE(disk.size, kBenchDiskSize);
        QCOMPARE(int(disk.bad.size()), kBenchBadAreas + 1);
        int zones = 0;
        std::set<std::int64_t> lengths;
        for (std::size_t i = 0; i < disk.bad.size(); ++i) {
            const DamagedDisk::Range& range = disk.bad[i];
            QCOMPARE(range.offset % 512, 0);
            QCOMPARE(range.length % 512, 0);
            QVERIFY(range.offset > 0 && range.offset + range.length < disk.size);
            if (range.offset == disk.zoneOffset) {
                ++zones;
                QCOMPARE(range.length, kBenchBadZone);
            } else {
                QVERIFY(range.length >= 512 && range.length <= 64 * 512);
                lengths.insert(range.length);
            }
            if (i > 0)
                QVERIFY(disk.bad[i - 1].offset + disk.bad[i - 1].length < range.offset);   // a good sector between
            QVERIFY(!disk.Readable(range.offset));
            QVERIFY(!disk.Readable(range.offset + range.length - 1));
            QVERIFY(disk.Readable(range.offset - 1));
            QVERIFY(disk.Readable(range.offset + range.length));
        }
        QCOMPARE(zones, 1);
        QVERIFY(lengths.size() > 20);   // lengths of all sizes, not one
        QVERIFY(disk.bad.front().offset < disk.size / 8 || disk.bad.back().offset > disk.size * 7 / 8);   // scattered
        std::int64_t bad = 0;
        for (const DamagedDisk::Range& range : disk.bad)
            bad += range.length;
        QCOMPARE(disk.BadBytes(), bad);
        QCOMPARE(disk.ReadableBytes(), disk.size - bad);

        const DamagedDisk again = MakeDamagedDisk();
        const DamagedDisk other = MakeDamagedDisk(kBenchDiskSeed + 1);
        QCOMPARE(again.bad.size(), disk.bad.size());
        bool same = true, different = false;
        for (std::size_t i = 0; i < disk.bad.size(); ++i) {
            same = same && again.bad[i].offset == disk.bad[i].offset && again.bad[i].length == disk.bad[i].length;
            different = different || other.bad[i].offset != disk.bad[i].offset;
        }
        QVERIFY(same);
        QVERIFY(different);
    }

    // Served, the benchmark's disk fails exactly on its bad ranges (a small one for the test's time).
    void damagedDiskServed()
    {
        const DamagedDisk disk = MakeDamagedDisk(kBenchDiskSeed, 8 << 20, 16, 256 << 10);
        FaultyMedium medium;
        ServeDamagedDisk(medium, QStringLiteral("disk.img"), disk, 0);
        TESSEVO_MOUNT_OR_SKIP(medium);
        const QString path = medium.Path(QStringLiteral("disk.img"));
        for (const DamagedDisk::Range& range : disk.bad) {
            QCOMPARE(ReadAt(path, range.offset - 512, 512).bytes,
                     FaultyMedium::PatternBytes(disk.seed, range.offset - 512, 512));
            QCOMPARE(ReadAt(path, range.offset, 512).error, EIO);
            QCOMPARE(ReadAt(path, range.offset + range.length - 512, 512).error, EIO);
            QCOMPARE(ReadAt(path, range.offset + range.length, 512).bytes,
                     FaultyMedium::PatternBytes(disk.seed, range.offset + range.length, 512));
        }
    }
};

QTEST_GUILESS_MAIN(tst_FaultyMedium)
#include "tst_faultymedium.moc"
