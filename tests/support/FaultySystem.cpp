/*
 * Puts replacements into the program's table of system calls, which play the faults a test has set
 * and otherwise pass on to the host's calls. The setters fill one State, reached through a global
 * because the replacements are free functions. FaultyOpen notes which file each descriptor
 * reaches, and the later calls find their faults by that name. Reads, writes and system copies run
 * one at a time under a lock. One FaultySystem may live at a time: its constructor must run before
 * any setter, and its destructor puts the host's calls back.
 */
#include "support/FaultySystem.h"
#include "support/TempFolder.h"

#include "core/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessevo::test {

namespace {

// Reads touching [offset, offset + length) fail with error as long as the FaultySystem lives.
// These are kept in a list, so a file can have several bad ranges.
struct ReadFault {
    QString path;
    std::int64_t offset;
    std::int64_t length;
    int error;
    bool partFirst = false;   // a read beginning before the range gives what lies before it
};

// Once a read would go past offset, the file gets this size.
struct Growth {
    std::int64_t offset;
    std::int64_t size;
};

// Files are keyed by their canonical names. In the hashes a second setting of the same kind for a
// file replaces the first.
struct State {
    QList<ReadFault> readFaults;
    QHash<QString, std::int64_t> dataEnds;
    QHash<QString, Growth> growths;   // taken out once the file has grown
    // Writes succeed up to from; one that starts there or later fails.
    struct WriteFault {
        std::int64_t from;
        int error;
    };
    QHash<QString, WriteFault> writeFaults;   // a full disk, or a medium failing from an offset on
    QHash<QString, int> syncFaults;
    QHash<QString, int> dataSyncs;   // fdatasync calls by path, refused ones included
    QHash<QString, int> closeFaults;
    std::int64_t freeSpace = -1;   // what fstatvfs says is free; -1: the truth
    bool sizeUnknown = false;      // fstatvfs says 0 blocks in all
    QHash<QString, std::size_t> shortWrites;
    QHash<QString, int> openFaults;
    // Writes that start below this offset are reported as done without reaching the file.
    QHash<QString, std::int64_t> dropBelow;
    QHash<QString, std::size_t> shortReads;
    // How many calls are still to be broken; reads and writes of the file use up the same number.
    QHash<QString, int> interruptions;
    struct Device {
        std::int64_t size;
        int sectorSize;
    };
    QHash<QString, Device> devices;
    // With false the open succeeds and each direct read then fails with EINVAL. A file without an
    // entry is not refused.
    QHash<QString, bool> refuseDirect;   // true: at the open
    QSet<int> directFds;
    // Reads passed on to the host that did not fail, by the way the descriptor was opened.
    QHash<QString, int> directReads, cachedReads;
    QHash<QString, std::int64_t> written;        // bytes, the system's copies included
    QHash<QString, std::int64_t> largestWrite;   // the largest count asked of pwrite
    // An entry lives from a successful open to the close, so the size is the number of open files.
    QHash<int, QString> paths;   // open descriptors and the files they reach
    // Counts only reads and copies stopped by a ReadFault, not interrupted ones or refused direct
    // reads.
    int failedReads = 0;
    int writeCalls = 0;
    FaultySystem::WriteHook beforeWrite;
};

// Set only while a FaultySystem lives. The replacements use it unchecked, so they must be out of
// the table before it goes.
State* g_state = nullptr;

// The name whose faults a file meets. A backup is first copied into a hidden temporary file beside its
// name (".disk.bak.tmpXXXXXX") and renamed over it once complete: that copy meets the faults of the name
// it is to take.
QString FaultName(const QString& path)
{
    // For ".disk.bak.tmpAb12Cd" the group gives "disk.bak". It is greedy, so a name that itself
    // contains ".tmp" keeps that part.
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+)\\.tmp[A-Za-z0-9]{6}$"));
    const QFileInfo info(path);
    if (const QRegularExpressionMatch match = temporary.match(info.fileName()); match.hasMatch())
        return Canonical(info.dir().filePath(match.captured(1)));
    return Canonical(path);
}

int FaultyOpen(const char* path, int flags, mode_t mode)
{
    const QString name = FaultName(QString::fromLocal8Bit(path));
    if (auto it = g_state->openFaults.find(name); it != g_state->openFaults.end()) {
        errno = it.value();
        return -1;
    }
    // Only an entry set to true refuses here; one set to false is left for the read to refuse.
    if ((flags & O_DIRECT) != 0 && g_state->refuseDirect.value(name, false)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = HostSystemCalls().open(path, flags, mode);
    // Only an open that worked is noted, so a refused one does not count in OpenFiles().
    if (fd >= 0) {
        g_state->paths.insert(fd, FaultName(QString::fromLocal8Bit(path)));
        if ((flags & O_DIRECT) != 0)
            g_state->directFds.insert(fd);
    }
    return fd;
}

// Makes a file grow once a read reaches the chosen offset.
void GrowIfReached(int fd, const QString& path, off_t offset, size_t count)
{
    // The end of the read decides: with a growth at 4096, a read of 4096 bytes from 0 leaves the
    // file alone and one of 4097 makes it grow.
    const auto it = g_state->growths.find(path);
    if (it == g_state->growths.end() || std::int64_t(offset) + std::int64_t(count) <= it->offset)
        return;
    // Copied out first, since erasing invalidates the iterator. The entry goes so that the file
    // grows once only.
    const std::int64_t size = it->size;
    g_state->growths.erase(it);
    // By name: the reader's descriptor may be open for reading only, as another program's is not.
    (void)fd;
    // A test that waits for the growth would prove nothing without it, so the run stops here.
    if (::truncate(QFile::encodeName(path).constData(), off_t(size)) != 0)
        qFatal("FaultySystem: the file cannot grow");
}

// How much of count a read at offset may deliver before the data of the file ends.
size_t BeforeDataEnd(const QString& path, off_t offset, size_t count)
{
    // With data ending at 1000, a read of 512 at 900 may give 100 bytes and one at 1200 gives 0,
    // which a reader sees as the end of the file. fstat still reports the full size.
    const auto it = g_state->dataEnds.find(path);
    if (it == g_state->dataEnds.end())
        return count;
    return size_t(std::clamp<std::int64_t>(it.value() - std::int64_t(offset), 0, std::int64_t(count)));
}

// Whether this call is one a signal breaks.
bool Interrupted(const QString& path)
{
    // Counts down with each broken call; at 0 the calls go through again. System copies do not
    // come through here.
    auto it = g_state->interruptions.find(path);
    if (it == g_state->interruptions.end() || it.value() <= 0)
        return false;
    --it.value();
    errno = EINTR;
    return true;
}

// The caller holds g_callLock. The order of the steps matters, as each works on the count the
// earlier ones have left.
ssize_t FaultyPreadHeld(int fd, void* buffer, size_t count, off_t offset)
{
    const QString path = g_state->paths.value(fd);
    if (Interrupted(path))
        return -1;
    // Cut before the bad ranges are checked: a read of 8192 at 0 limited to 4096 bytes does not
    // meet a fault at 4096.
    if (auto it = g_state->shortReads.find(path); it != g_state->shortReads.end())
        count = std::min(count, it.value());
    GrowIfReached(fd, path, offset, count);
    count = BeforeDataEnd(path, offset, count);
    if (count == 0)
        return 0;
    for (const ReadFault& fault : g_state->readFaults) {
        if (fault.path == path && std::int64_t(offset) < fault.offset + fault.length
            && std::int64_t(offset) + std::int64_t(count) > fault.offset) {
            // The read is cut to end where the bad range begins, and the loop goes on because
            // another range may lie in what is left. With a fault at 4096, a read of 8192 at 0
            // gives 4096 bytes and the next one, at 4096, fails.
            if (fault.partFirst && std::int64_t(offset) < fault.offset) {
                count = size_t(fault.offset - std::int64_t(offset));
                continue;
            }
            ++g_state->failedReads;
            errno = fault.error;
            return -1;
        }
    }
    const bool direct = g_state->directFds.contains(fd);
    // The presence of an entry is enough here, whatever its value. A bad range has been checked
    // before, so its own error comes first.
    if (direct && g_state->refuseDirect.contains(path)) {
        errno = EINVAL;
        return -1;
    }
    const ssize_t got = HostSystemCalls().pread(fd, buffer, count, offset);
    if (got >= 0)
        ++(direct ? g_state->directReads : g_state->cachedReads)[path];
    return got;
}

// Reads come from several threads at once where a file is read in parallel, or read ahead while a
// copy writes: one call at a time here.
std::mutex g_callLock;

// The lock is held through the host's read as well, so the faults and counters see one call after
// the other.
ssize_t FaultyPread(int fd, void* buffer, size_t count, off_t offset)
{
    const std::lock_guard<std::mutex> hold(g_callLock);
    return FaultyPreadHeld(fd, buffer, count, offset);
}

ssize_t FaultyPwriteHeld(int fd, const void* buffer, size_t count, off_t offset);

ssize_t FaultyPwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    // The hook runs outside the lock, so it may wait for a read on another thread.
    if (g_state->beforeWrite) {
        QString path;
        {
            const std::lock_guard<std::mutex> hold(g_callLock);
            path = g_state->paths.value(fd);
        }
        // The hook gets the count the program asked for, before short writes or a full disk cut
        // it, and it also runs for writes that then fail.
        g_state->beforeWrite(path, std::int64_t(offset), std::int64_t(count));
    }
    const std::lock_guard<std::mutex> hold(g_callLock);
    return FaultyPwriteHeld(fd, buffer, count, offset);
}

ssize_t FaultyPwriteHeld(int fd, const void* buffer, size_t count, off_t offset)
{
    // Counted first, so interrupted and refused writes are included; the largest count is likewise
    // taken before any cut.
    ++g_state->writeCalls;
    const QString path = g_state->paths.value(fd);
    std::int64_t& largest = g_state->largestWrite[path];
    largest = std::max(largest, std::int64_t(count));
    if (Interrupted(path))
        return -1;
    if (auto it = g_state->shortWrites.find(path); it != g_state->shortWrites.end())
        count = std::min(count, it.value());
    if (auto it = g_state->writeFaults.find(path); it != g_state->writeFaults.end()) {
        // With the disk full at 10000, a write of 4096 at 8192 has room for 1808 bytes and comes
        // back short; the next one, at 10000, fails with the error.
        const std::int64_t room = it->from - std::int64_t(offset);
        if (room <= 0) {
            errno = it->error;
            return -1;
        }
        count = std::min<std::int64_t>(std::int64_t(count), room);
    }
    ssize_t put = 0;
    // A write of 8192 at 0 with 4096 as the limit reports 4096 bytes and writes none; the caller
    // goes on at 4096, and from there the data reach the file.
    if (auto it = g_state->dropBelow.find(path); it != g_state->dropBelow.end() && std::int64_t(offset) < it.value())
        put = ssize_t(std::min<std::int64_t>(std::int64_t(count), it.value() - std::int64_t(offset)));
    else
        put = HostSystemCalls().pwrite(fd, buffer, count, offset);
    // Dropped bytes count too, since the caller was told they were written.
    if (put > 0)
        g_state->written[path] += put;
    return put;
}

// The system's own copy between two files meets the same faults: a read fault of the source, a full
// disk or short writes of the destination.
ssize_t FaultyCopyHeld(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags);

ssize_t FaultyCopy(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
{
    const std::lock_guard<std::mutex> hold(g_callLock);
    return FaultyCopyHeld(fdIn, offsetIn, fdOut, offsetOut, count, flags);
}

// The caller holds g_callLock, and both offsets must be given, as they are read through their
// pointers. Interruptions and short reads are not played here.
ssize_t FaultyCopyHeld(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
{
    // Like a damaged medium, the copy goes up to the first unreadable byte, and fails there.
    const QString from = g_state->paths.value(fdIn);
    GrowIfReached(fdIn, from, *offsetIn, count);
    count = BeforeDataEnd(from, *offsetIn, count);
    if (count == 0)
        return 0;
    for (const ReadFault& fault : g_state->readFaults) {
        if (fault.path == from && std::int64_t(*offsetIn) < fault.offset + fault.length
            && std::int64_t(*offsetIn) + std::int64_t(count) > fault.offset) {
            // A copy delivers what lies before the bad range whether or not the fault was set with
            // partFirst, and fails once it starts inside the range.
            if (fault.offset > std::int64_t(*offsetIn)) {
                count = size_t(fault.offset - std::int64_t(*offsetIn));
                continue;
            }
            ++g_state->failedReads;
            errno = fault.error;
            return -1;
        }
    }
    // Counted after the source has been checked: a copy that fails on its source, or finds no data
    // there, is not a write call.
    ++g_state->writeCalls;
    const QString to = g_state->paths.value(fdOut);
    // Both ways out below, the dropped copy and the real one, add to the destination's written
    // bytes through this.
    auto counted = [&to](ssize_t copied) {
        if (copied > 0)
            g_state->written[to] += copied;
        return copied;
    };
    if (auto it = g_state->shortWrites.find(to); it != g_state->shortWrites.end())
        count = std::min(count, it.value());
    if (auto it = g_state->writeFaults.find(to); it != g_state->writeFaults.end()) {
        const std::int64_t room = it->from - std::int64_t(*offsetOut);
        if (room <= 0) {
            errno = it->error;
            return -1;
        }
        count = std::min<std::int64_t>(std::int64_t(count), room);
    }
    if (auto it = g_state->dropBelow.find(to); it != g_state->dropBelow.end() && std::int64_t(*offsetOut) < it.value()) {
        struct stat info {};
        // The host's fstat, because the replaced one would give size 0 for a file that stands in
        // for a device.
        if (HostSystemCalls().fstat(fdIn, &info) != 0)
            return -1;
        // A pretended copy must stop at the source's end as a real one does: with 1000 bytes in
        // the source and 4096 asked for, 1000 are reported and the next call gives 0. The offsets
        // are moved by hand, since no system call does it here.
        const std::int64_t dropped = std::clamp<std::int64_t>(
            std::min<std::int64_t>(std::int64_t(count), it.value() - std::int64_t(*offsetOut)), 0,
            std::max<std::int64_t>(0, info.st_size - std::int64_t(*offsetIn)));
        *offsetIn += off_t(dropped);
        *offsetOut += off_t(dropped);
        return counted(ssize_t(dropped));
    }
    return counted(HostSystemCalls().copy_file_range(fdIn, offsetIn, fdOut, offsetOut, count, flags));
}

// A file standing in for a block device: the mode and size a device's fstat gives.
void AsDevice(const QString& path, struct stat* info)
{
    if (g_state->devices.contains(path)) {
        // Only the file type changes; the permission bits of the real file stay.
        info->st_mode = S_IFBLK | (info->st_mode & 07777);
        info->st_rdev = makedev(7, 200);
        // A block device's size does not come from fstat; the caller gets it from
        // FaultyBlockDeviceSize().
        info->st_size = 0;
    }
}

int FaultyFstat(int fd, struct stat* info)
{
    const int result = HostSystemCalls().fstat(fd, info);
    if (result == 0)
        AsDevice(g_state->paths.value(fd), info);
    return result;
}

// There is no descriptor to look up, so the name is worked out from the path as FaultyOpen does.
int FaultyStat(const char* path, struct stat* info)
{
    const int result = HostSystemCalls().stat(path, info);
    if (result == 0)
        AsDevice(FaultName(QString::fromLocal8Bit(path)), info);
    return result;
}

int FaultyBlockDeviceSize(int fd, std::uint64_t* bytes, int* sectorSize)
{
    const auto it = g_state->devices.find(g_state->paths.value(fd));
    if (it == g_state->devices.end())
        return HostSystemCalls().block_device_size(fd, bytes, sectorSize);
    *bytes = std::uint64_t(it->size);
    *sectorSize = it->sectorSize;
    return 0;
}

// A clone would share the blocks without a write, past every fault: with a fault set on either file the
// file system is one that cannot clone, and the copy goes the ways that meet the faults.
int FaultyClone(int fdOut, int fdIn)
{
    const QString from = g_state->paths.value(fdIn), to = g_state->paths.value(fdOut);
    // A set free space or an unknown size concerns the whole disk, so either one rules out clones
    // for all files.
    bool faulty = g_state->freeSpace >= 0 || g_state->sizeUnknown || g_state->writeFaults.contains(to) || g_state->shortWrites.contains(to) || g_state->dataEnds.contains(from);
    for (const ReadFault& fault : g_state->readFaults)
        faulty = faulty || fault.path == from;
    if (faulty) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return HostSystemCalls().clone_file(fdOut, fdIn);
}

int FaultyStatvfs(int fd, struct statvfs* info)
{
    const int result = HostSystemCalls().fstatvfs(fd, info);
    if (result == 0 && g_state->freeSpace >= 0) {
        // Block size and block count are set together, because the free space is their product. It
        // rounds down: 10000 bytes become 2 blocks, or 8192 bytes.
        info->f_frsize = 4096;
        info->f_bavail = fsblkcnt_t(g_state->freeSpace / 4096);
    }
    // Comes last, so an unknown size overrides a free space that was set as well.
    if (result == 0 && g_state->sizeUnknown) {
        info->f_blocks = info->f_bfree = info->f_bavail = 0;
        info->f_files = info->f_ffree = info->f_favail = 0;
    }
    return result;
}

// A refused sync does not reach the host. The same fault also stops fdatasync.
int FaultySync(int fd)
{
    if (auto it = g_state->syncFaults.find(g_state->paths.value(fd)); it != g_state->syncFaults.end()) {
        errno = it.value();
        return -1;
    }
    return HostSystemCalls().fsync(fd);
}

int FaultyDataSync(int fd)
{
    const QString path = g_state->paths.value(fd);
    // Counted before the fault is looked up; a plain fsync is not counted.
    ++g_state->dataSyncs[path];
    if (auto it = g_state->syncFaults.find(path); it != g_state->syncFaults.end()) {
        errno = it.value();
        return -1;
    }
    return HostSystemCalls().fdatasync(fd);
}

int FaultyClose(int fd)
{
    // Forgotten before the real close: the system may give the number to another open straight
    // away, and that file must not inherit this name or the direct flag.
    const QString path = g_state->paths.take(fd);
    g_state->directFds.remove(fd);
    const int result = HostSystemCalls().close(fd);
    if (auto it = g_state->closeFaults.find(path); it != g_state->closeFaults.end()) {
        errno = it.value();   // closed all the same, as the system does
        return -1;
    }
    return result;
}

}  // namespace

FaultySystem::FaultySystem()
{
    // The state must exist before the first replacement can be called. It starts without faults,
    // so calls pass through until a setter is used.
    g_state = new State;
    SystemCalls& calls = Sys();
    calls.open = &FaultyOpen;
    calls.pread = &FaultyPread;
    calls.pwrite = &FaultyPwrite;
    calls.close = &FaultyClose;
    calls.fsync = &FaultySync;
    calls.fdatasync = &FaultyDataSync;
    calls.fstatvfs = &FaultyStatvfs;
    calls.copy_file_range = &FaultyCopy;
    calls.clone_file = &FaultyClone;
    calls.fstat = &FaultyFstat;
    calls.stat = &FaultyStat;
    calls.block_device_size = &FaultyBlockDeviceSize;
}

// One hook at a time: a later one replaces it, and an empty one removes it. It runs for pwrite,
// not for system copies.
void FaultySystem::BeforeWrite(WriteHook hook)
{
    g_state->beforeWrite = std::move(hook);
}

std::int64_t FaultySystem::WrittenBytes(const QString& path) const { return g_state->written.value(Canonical(path)); }

// Only pwrite calls are measured; the counts asked of system copies do not appear here.
std::int64_t FaultySystem::LargestWrite(const QString& path) const { return g_state->largestWrite.value(Canonical(path)); }

FaultySystem::~FaultySystem()
{
    // The table goes back before the state is deleted, as the replacements need it. All entries
    // return to the host's, including one changed by RefuseSystemCopies().
    Sys() = HostSystemCalls();
    delete g_state;
    g_state = nullptr;
}

// Adds to the ranges already set. A read that overlaps the range fails as a whole, even where it
// begins before it.
void FaultySystem::FailReads(const QString& path, std::int64_t offset, std::int64_t length, int error)
{
    g_state->readFaults << ReadFault{Canonical(path), offset, length, error};
}

void FaultySystem::FailReadsAfterPart(const QString& path, std::int64_t offset, std::int64_t length, int error)
{
    g_state->readFaults << ReadFault{Canonical(path), offset, length, error, true};
}

// Uses the same entry as FailWritesFrom(), so the later call of the two holds for a file.
void FaultySystem::DiskFullAt(const QString& path, std::int64_t size) { FailWritesFrom(path, size, ENOSPC); }

void FaultySystem::FailWritesFrom(const QString& path, std::int64_t offset, int error)
{
    g_state->writeFaults.insert(Canonical(path), State::WriteFault{offset, error});
}

// Changes only what fstatvfs reports; for writes that really run out of space there is
// DiskFullAt(). A negative number brings the true value back.
void FaultySystem::FreeSpace(std::int64_t bytes) { g_state->freeSpace = bytes; }

void FaultySystem::SizeUnknown() { g_state->sizeUnknown = true; }

void FaultySystem::FailSync(const QString& path, int error) { g_state->syncFaults.insert(Canonical(path), error); }

// The descriptor is closed in spite of the error, so it no longer counts in OpenFiles().
void FaultySystem::FailClose(const QString& path, int error) { g_state->closeFaults.insert(Canonical(path), error); }

// The limit also holds for system copies into the file.
void FaultySystem::ShortWrites(const QString& path, std::size_t maxPerCall)
{
    g_state->shortWrites.insert(Canonical(path), maxPerCall);
}

// Limits pread only; a system copy out of the file is not cut.
void FaultySystem::ShortReads(const QString& path, std::size_t maxPerCall)
{
    g_state->shortReads.insert(Canonical(path), maxPerCall);
}

void FaultySystem::Interrupt(const QString& path, int count) { g_state->interruptions.insert(Canonical(path), count); }

void FaultySystem::FailOpen(const QString& path, int error) { g_state->openFaults.insert(Canonical(path), error); }

// The file keeps its length on disk and in fstat; reads and system copies find nothing from offset
// on.
void FaultySystem::DataEndsAt(const QString& path, std::int64_t offset)
{
    g_state->dataEnds.insert(Canonical(path), offset);
}

void FaultySystem::GrowAt(const QString& path, std::int64_t offset, std::int64_t size)
{
    g_state->growths.insert(Canonical(path), Growth{offset, size});
}

void FaultySystem::DropWritesBelow(const QString& path, std::int64_t keepFrom)
{
    g_state->dropBelow.insert(Canonical(path), keepFrom);
}

// Reads and writes still go to the file itself; only its kind and its size are made up.
void FaultySystem::AsBlockDevice(const QString& path, std::int64_t size, int sectorSize)
{
    g_state->devices.insert(Canonical(path), State::Device{size, sectorSize});
}

void FaultySystem::RefuseDirect(const QString& path, bool atOpen) { g_state->refuseDirect.insert(Canonical(path), atOpen); }

int FaultySystem::DirectReads(const QString& path) const { return g_state->directReads.value(Canonical(path)); }

int FaultySystem::CachedReads(const QString& path) const { return g_state->cachedReads.value(Canonical(path)); }

int FaultySystem::FailedReads() const { return g_state->failedReads; }

// Back at 0 once every file opened through the replacements has been closed, which shows a
// descriptor left open.
int FaultySystem::OpenFiles() const { return int(g_state->paths.size()); }

int FaultySystem::WriteCalls() const { return g_state->writeCalls; }

int FaultySystem::DataSyncs(const QString& path) const { return g_state->dataSyncs.value(Canonical(path)); }

// Needs no FaultySystem. Together with one it must come after the constructor, which would
// otherwise set its own copy function over it. Clones are not affected, and the refusal lasts
// until the table is set anew.
void RefuseSystemCopies()
{
    Sys().copy_file_range = [](int, off_t*, int, off_t*, size_t, unsigned) -> ssize_t {
        // The error of a copy between different file systems.
        errno = EXDEV;
        return -1;
    };
}

}  // namespace tessevo::test
