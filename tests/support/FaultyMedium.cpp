/*
 * Runs the faulty file system as a separate process and reads back the log it writes. The setters
 * only collect settings; Mount() turns them into layout text, stores it in the work folder, starts
 * the program and watches the mount point until a file system lies over it. While mounted, the
 * layout is not written again, so settings belong before Mount(). Reads() and the two counters
 * parse the log file anew on each call. The last part derives a damaged disk from a seed and hands
 * it to a medium as one pattern file with its bad areas.
 */
#include "support/FaultyMedium.h"

#include "support/faultyfs/Pattern.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace tessevo::test {

namespace {

// Unit of the damaged disk's ranges: offsets and lengths there are multiples of it. A tail of the
// disk shorter than a sector never holds a bad area.
constexpr std::int64_t kSector = 512;
// Mount() spends this twice at most: once on the start of the program, once on the appearance of
// the mount.
constexpr int kMountWaitMs = 10000;
constexpr int kEndWaitMs = 5000;
constexpr int kLayoutRefused = 64;   // the file system's exit code for a layout it refuses

// The path is fixed when the tests are built. Without the macro it is empty, which Mount() reports
// as a refusal.
QString Program()
{
#ifdef TESSEVO_FAULTYFS
    return QStringLiteral(TESSEVO_FAULTYFS);
#else
    return {};
#endif
}

// The number of the device that holds the path, 0 when stat fails. A mounted file system has a
// number of its own, which is how Mount() notices it.
dev_t DeviceOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

// Both ranges are half open: a read of 4096 bytes at 4096 ends at 8192 and does not touch a range
// that begins there.
bool Touches(const MediumRead& read, const QString& file, std::int64_t offset, std::int64_t length)
{
    return read.file == file && read.offset < offset + length && offset < read.offset + read.size;
}

// Runs fusermount3 with the arguments; its exit code, -1 when it did not run or end in time.
int FuseUnmount(const QStringList& arguments)
{
    QProcess unmount;
    unmount.setProcessChannelMode(QProcess::MergedChannels);
    unmount.start(QStringLiteral("fusermount3"), arguments);
    if (!unmount.waitForFinished(kEndWaitMs))
        return -1;
    // A crashed program has no exit code worth reading, so it counts as a failure like a timeout.
    return unmount.exitStatus() == QProcess::NormalExit ? unmount.exitCode() : -1;
}

}  // namespace

FaultyMedium::FaultyMedium()
{
    if (!work_.isValid())
        throw std::runtime_error("no temporary folder for the faulty medium");
    // Only the name is settled here; Mount() makes the folder.
    mountPoint_ = work_.filePath(QStringLiteral("medium"));
}

// The body runs before the members are destroyed, so the mount is off before work_ deletes its
// folder. Otherwise that deletion would run into the mounted files.
FaultyMedium::~FaultyMedium() { Unmount(); }

// Another process reads the path, so it is made absolute and no longer depends on the working
// directory. A later call replaces the folder.
void FaultyMedium::ServeFolder(const QString& folder) { folder_ = QFileInfo(folder).absoluteFilePath(); }

// Adds a line such as "pattern disk.img 1048576 7". The fields are separated by spaces.
void FaultyMedium::ServePattern(const QString& name, std::int64_t size, std::uint64_t seed)
{
    patterns_ << QStringLiteral("pattern %1 %2 %3").arg(name).arg(size).arg(seed);
}

// Optional words are written only where the area differs from the defaults, for example "bad
// disk.img 4096 512 fails 2 delay 3 partial". An area that fails for ever carries no "fails" word.
void FaultyMedium::AddBadArea(const BadArea& area)
{
    QString line = QStringLiteral("bad %1 %2 %3").arg(area.file).arg(area.offset).arg(area.length);
    if (area.fails != kFailsForEver)
        line += QStringLiteral(" fails %1").arg(area.fails);
    if (area.delayMs > 0)
        line += QStringLiteral(" delay %1").arg(area.delayMs);
    if (area.partial)
        line += QStringLiteral(" partial");
    areas_ << line;
}

void FaultyMedium::ReadOnly() { readOnly_ = true; }

void FaultyMedium::WithoutStatfs() { noStatfs_ = true; }

void FaultyMedium::KeepReadLog(bool keep) { keepLog_ = keep; }

QString FaultyMedium::Layout() const
{
    QStringList lines;
    if (!folder_.isEmpty())
        lines << QStringLiteral("folder ") + folder_;
    lines << patterns_ << areas_;
    if (readOnly_)
        lines << QStringLiteral("readonly");
    if (noStatfs_)
        lines << QStringLiteral("nostatfs");
    // With the log off, no log file is named; Mount() has removed the old one, so Reads() then
    // returns an empty list.
    if (keepLog_)
        lines << QStringLiteral("log ") + work_.filePath(QStringLiteral("reads.log"));
    return lines.join(u'\n') + u'\n';
}

// A call while mounted returns true at once and passes on nothing that was set since.
bool FaultyMedium::Mount()
{
    if (mounted_)
        return true;
    const QString program = Program();
    if (program.isEmpty()) {
        refusal_ = QStringLiteral("the test support was built without libfuse3 (libfuse3-dev)");
        return false;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        refusal_ = QStringLiteral("/dev/fuse is missing or not usable here (a container without it?)");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()) {
        refusal_ = QStringLiteral("fusermount3 is missing (Debian's fuse3)");
        return false;
    }
    const QString layoutName = work_.filePath(QStringLiteral("layout"));
    const QString messages = work_.filePath(QStringLiteral("messages"));
    QFile layout(layoutName);
    // Converted first, because the write is checked against the length in bytes, not in
    // characters.
    const QByteArray layoutText = Layout().toUtf8();
    if (!layout.open(QIODevice::WriteOnly | QIODevice::Truncate) || layout.write(layoutText) != layoutText.size())
        throw std::runtime_error("cannot write the faulty medium's layout");
    // Closing flushes QFile's buffer, so the program started below finds the whole layout.
    layout.close();
    // The log is appended to, so reads of an earlier mount would otherwise show up in this one.
    QFile::remove(work_.filePath(QStringLiteral("reads.log")));
    if (!QDir().mkpath(mountPoint_))
        throw std::runtime_error("cannot make the faulty medium's mount point");

    // Taken before the start: the mount point is still a plain folder inside work_ and shares its
    // device.
    const dev_t outside = DeviceOf(work_.path());
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // A file rather than a pipe: nobody drains a pipe while the test runs, and the text can still
    // be read after process_ is gone.
    process_->setStandardOutputFile(messages);
    process_->start(program, {layoutName, mountPoint_});
    if (!process_->waitForStarted(kMountWaitMs)) {
        refusal_ = QStringLiteral("the faulty file system did not start: ") + process_->errorString();
        process_.reset();
        return false;
    }
    // Mounted once the mount point lies on another device; a program that ends first was refused.
    QDeadlineTimer deadline(kMountWaitMs);
    while (!deadline.hasExpired()) {
        // waitForFinished(5) is also the pause between two looks. The state is asked first,
        // because waitForFinished returns false for a process that has already ended.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(5))
            break;
        if (DeviceOf(mountPoint_) != outside) {
            mounted_ = true;
            return true;
        }
    }
    // Tells a program that ended by itself from one that is still running at the deadline; the
    // latter is killed and has no exit code to judge.
    const bool ended = process_->state() == QProcess::NotRunning || process_->waitForFinished(0);
    const int code = ended ? process_->exitCode() : -1;
    if (!ended) {
        process_->kill();
        process_->waitForFinished(kEndWaitMs);
    }
    process_.reset();
    QFile file(messages);
    const QString said = file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
    // Only this exit code throws. Any other end before the mount, such as code 1, becomes a
    // refusal that carries the program's messages.
    if (ended && code == kLayoutRefused)
        throw std::runtime_error("the faulty file system refused its layout: " + said.toStdString());
    refusal_ = ended ? QStringLiteral("mounting was refused here: ") + said
                     : QStringLiteral("the faulty file system did not mount within 10 s");
    return false;
}

bool FaultyMedium::Unmount()
{
    // Covers a medium never mounted, one whose mount was refused, and a second call.
    if (!process_)
        return true;
    bool clean = true;
    if (mounted_) {
        // Busy for a moment after the last close (a loop device just detached): tried again for a while.
        QDeadlineTimer deadline(2000);
        // Tried once before the loop, then again every 50 ms or so until the deadline.
        int code = FuseUnmount({QStringLiteral("-u"), mountPoint_});
        while (code != 0 && !deadline.hasExpired()) {
            QThread::msleep(50);
            code = FuseUnmount({QStringLiteral("-u"), mountPoint_});
        }
        if (code != 0) {
            clean = false;
            // With -z the mount point is freed at once, even while files are open. The result is
            // not needed, since the process is ended below in any case.
            FuseUnmount({QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
        }
        mounted_ = false;
    }
    // Detached lazily, the file system serves the files still open until they close: it is ended.
    if (!process_->waitForFinished(clean ? kEndWaitMs : 500)) {
        clean = false;
        process_->terminate();
        if (!process_->waitForFinished(kEndWaitMs)) {
            process_->kill();
            process_->waitForFinished(kEndWaitMs);
        }
    }
    if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0)
        clean = false;
    process_.reset();
    return clean;
}

QList<MediumRead> FaultyMedium::Reads() const
{
    QList<MediumRead> reads;
    QFile log(work_.filePath(QStringLiteral("reads.log")));
    if (!log.open(QIODevice::ReadOnly))
        return reads;
    // "read OFFSET SIZE RESULT NAME", the name last so that it may hold spaces.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        // Drops the empty piece after the last newline. The test is "fewer than 5" because a name
        // with spaces splits into more words.
        if (words.size() < 5 || words[0] != "read")
            continue;
        MediumRead read;
        read.offset = words[1].toLongLong();
        read.size = words[2].toLongLong();
        read.result = words[3] == "EIO" ? -1 : words[3].toLongLong();
        // Skips four words and the four spaces after them: in "read 4096 512 EIO disk.img" that is
        // 4 + 4 + 3 + 3 + 4 = 18, where the name begins.
        read.file = QString::fromUtf8(line.mid(words[0].size() + words[1].size() + words[2].size() + words[3].size() + 4));
        reads << read;
    }
    return reads;
}

int FaultyMedium::ReadsTouching(const QString& file, std::int64_t offset, std::int64_t length) const
{
    const QList<MediumRead> reads = Reads();
    return int(std::count_if(reads.begin(), reads.end(),
                             [&](const MediumRead& read) { return Touches(read, file, offset, length); }));
}

// A failed read counts with its whole extent, so it also counts for a good range that it covered
// beside the bad one.
int FaultyMedium::FailedReadsTouching(const QString& file, std::int64_t offset, std::int64_t length) const
{
    const QList<MediumRead> reads = Reads();
    return int(std::count_if(reads.begin(), reads.end(), [&](const MediumRead& read) {
        return read.Failed() && Touches(read, file, offset, length);
    }));
}

void FaultyMedium::ForgetReads()
{
    // The file system appends: cutting the log to nothing starts it again.
    QFile log(work_.filePath(QStringLiteral("reads.log")));
    // There is no log before the first mount or with the log switched off.
    if (log.exists())
        log.resize(0);
}

// Computed from seed and offset, so a test can check a stretch far into a file without producing
// what lies before it.
QByteArray FaultyMedium::PatternBytes(std::uint64_t seed, std::int64_t offset, std::int64_t count)
{
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    faultyfs::FillPattern(seed, std::uint64_t(offset), reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(count));
    return bytes;
}

// ---- The damaged disk ----

std::int64_t DamagedDisk::BadBytes() const
{
    // A plain sum is right because the ranges do not overlap; MakeDamagedDisk() sees to that.
    std::int64_t bytes = 0;
    for (const Range& range : bad)
        bytes += range.length;
    return bytes;
}

bool DamagedDisk::Readable(std::int64_t offset) const
{
    // Needs bad sorted and free of overlaps: only the last range starting at or before offset can
    // hold it. With a range of 512 bytes at 1024, offsets 1023 and 1536 are readable and 1024 is
    // not.
    const auto after = std::upper_bound(bad.begin(), bad.end(), offset,
                                        [](std::int64_t at, const Range& range) { return at < range.offset; });
    return after == bad.begin() || offset >= std::prev(after)->offset + std::prev(after)->length;
}

// The zone is placed first, then the small areas around it. The disk needs at least 66 sectors for
// the largest area, and room for all areas, since the loop goes on until each has a place.
DamagedDisk MakeDamagedDisk(std::uint64_t seed, std::int64_t size, int areas, std::int64_t zoneBytes)
{
    DamagedDisk disk;
    disk.size = size;
    disk.seed = seed;
    const std::int64_t sectors = size / kSector;
    std::uint64_t draws = 0;
    // Gives a number from 0 to below - 1. Each call uses the next word of the sequence, so adding,
    // dropping or reordering draws changes the disk that a seed stands for.
    auto draw = [&](std::int64_t below) { return std::int64_t(faultyfs::PatternWord(~seed, draws++) % std::uint64_t(below)); };
    // Does [first, first + count) keep a good sector between itself and every bad range already placed?
    auto apart = [&](std::int64_t first, std::int64_t count) {
        for (const DamagedDisk::Range& range : disk.bad) {
            const std::int64_t start = range.offset / kSector;
            const std::int64_t end = start + range.length / kSector;
            // The equal signs keep the gap: beside a range over sectors 10 and 11 (start 10, end
            // 12), an area starting at 12 is refused and one starting at 13 is taken.
            if (first <= end && start <= first + count)
                return false;
        }
        return true;
    };
    const std::int64_t zoneSectors = zoneBytes / kSector;
    // With the default sizes there are 524288 sectors and a zone of 8192: it starts between sector
    // 131072 and 385023, so it ends by 393215, inside the middle half. Less than a sector of
    // zoneBytes means no zone.
    if (zoneSectors > 0) {
        // Somewhere in the middle half, so that readable data lie on both sides.
        const std::int64_t first = sectors / 4 + draw(std::max<std::int64_t>(1, sectors / 2 - zoneSectors));
        disk.bad.push_back({first * kSector, zoneSectors * kSector});
        disk.zoneOffset = first * kSector;
        disk.zoneLength = zoneSectors * kSector;
    }
    for (int placed = 0; placed < areas;) {
        const std::int64_t count = 1 + draw(64);
        // Starts at sector 1 or later and ends before the last sector, so no small area covers
        // either end of the disk.
        const std::int64_t first = 1 + draw(sectors - count - 1);
        // A refused place is not counted; the next round draws a new length and a new start.
        if (!apart(first, count))
            continue;
        disk.bad.push_back({first * kSector, count * kSector});
        ++placed;
    }
    // Placed in the order drawn until here; Readable() searches by offset.
    std::sort(disk.bad.begin(), disk.bad.end(),
              [](const DamagedDisk::Range& a, const DamagedDisk::Range& b) { return a.offset < b.offset; });
    return disk;
}

// To be called before the medium is mounted. The areas are not partial, so a read that touches one
// fails as a whole.
void ServeDamagedDisk(FaultyMedium& medium, const QString& name, const DamagedDisk& disk, int delayMs)
{
    medium.ServePattern(name, disk.size, disk.seed);
    for (const DamagedDisk::Range& range : disk.bad)
        medium.AddBadArea({name, range.offset, range.length, kFailsForEver, delayMs, false});
}

}  // namespace tessevo::test
