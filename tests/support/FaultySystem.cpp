#include "support/FaultySystem.h"
#include "support/TempFolder.h"

#include "core/SystemCalls.h"

#include <QFileInfo>
#include <QHash>
#include <QList>

#include <cerrno>

namespace tessevo::test {

namespace {

struct ReadFault {
    QString path;
    std::int64_t offset;
    std::int64_t length;
    int error;
};

struct State {
    QList<ReadFault> readFaults;
    QHash<QString, std::int64_t> diskFull;
    QHash<QString, std::size_t> shortWrites;
    QHash<QString, int> openFaults;
    QHash<int, QString> paths;   // open descriptors and the files they reach
    int failedReads = 0;
    int writeCalls = 0;
};

State* g_state = nullptr;

int FaultyOpen(const char* path, int flags, mode_t mode)
{
    const QString name = Canonical(QString::fromLocal8Bit(path));
    if (auto it = g_state->openFaults.find(name); it != g_state->openFaults.end()) {
        errno = it.value();
        return -1;
    }
    const int fd = HostSystemCalls().open(path, flags, mode);
    if (fd >= 0)
        g_state->paths.insert(fd, Canonical(QString::fromLocal8Bit(path)));
    return fd;
}

ssize_t FaultyPread(int fd, void* buffer, size_t count, off_t offset)
{
    const QString path = g_state->paths.value(fd);
    for (const ReadFault& fault : g_state->readFaults) {
        if (fault.path == path && std::int64_t(offset) < fault.offset + fault.length
            && std::int64_t(offset) + std::int64_t(count) > fault.offset) {
            ++g_state->failedReads;
            errno = fault.error;
            return -1;
        }
    }
    return HostSystemCalls().pread(fd, buffer, count, offset);
}

ssize_t FaultyPwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    ++g_state->writeCalls;
    const QString path = g_state->paths.value(fd);
    if (auto it = g_state->shortWrites.find(path); it != g_state->shortWrites.end())
        count = std::min(count, it.value());
    if (auto it = g_state->diskFull.find(path); it != g_state->diskFull.end()) {
        const std::int64_t room = it.value() - std::int64_t(offset);
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        count = std::min<std::int64_t>(std::int64_t(count), room);
    }
    return HostSystemCalls().pwrite(fd, buffer, count, offset);
}

// The system's own copy between two files meets the same faults: a read fault of the source, a full
// disk or short writes of the destination.
ssize_t FaultyCopy(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
{
    // Like a damaged medium, the copy goes up to the first unreadable byte, and fails there.
    const QString from = g_state->paths.value(fdIn);
    for (const ReadFault& fault : g_state->readFaults) {
        if (fault.path == from && std::int64_t(*offsetIn) < fault.offset + fault.length
            && std::int64_t(*offsetIn) + std::int64_t(count) > fault.offset) {
            if (fault.offset > std::int64_t(*offsetIn)) {
                count = size_t(fault.offset - std::int64_t(*offsetIn));
                continue;
            }
            ++g_state->failedReads;
            errno = fault.error;
            return -1;
        }
    }
    ++g_state->writeCalls;
    const QString to = g_state->paths.value(fdOut);
    if (auto it = g_state->shortWrites.find(to); it != g_state->shortWrites.end())
        count = std::min(count, it.value());
    if (auto it = g_state->diskFull.find(to); it != g_state->diskFull.end()) {
        const std::int64_t room = it.value() - std::int64_t(*offsetOut);
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        count = std::min<std::int64_t>(std::int64_t(count), room);
    }
    return HostSystemCalls().copy_file_range(fdIn, offsetIn, fdOut, offsetOut, count, flags);
}

// A clone would share the blocks without a write, past every fault: with a fault set on either file the
// file system is one that cannot clone, and the copy goes the ways that meet the faults.
int FaultyClone(int fdOut, int fdIn)
{
    const QString from = g_state->paths.value(fdIn), to = g_state->paths.value(fdOut);
    bool faulty = g_state->diskFull.contains(to) || g_state->shortWrites.contains(to);
    for (const ReadFault& fault : g_state->readFaults)
        faulty = faulty || fault.path == from;
    if (faulty) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return HostSystemCalls().clone_file(fdOut, fdIn);
}

int FaultyClose(int fd)
{
    g_state->paths.remove(fd);
    return HostSystemCalls().close(fd);
}

}  // namespace

FaultySystem::FaultySystem()
{
    g_state = new State;
    SystemCalls& calls = Sys();
    calls.open = &FaultyOpen;
    calls.pread = &FaultyPread;
    calls.pwrite = &FaultyPwrite;
    calls.close = &FaultyClose;
    calls.copy_file_range = &FaultyCopy;
    calls.clone_file = &FaultyClone;
}

FaultySystem::~FaultySystem()
{
    Sys() = HostSystemCalls();
    delete g_state;
    g_state = nullptr;
}

void FaultySystem::FailReads(const QString& path, std::int64_t offset, std::int64_t length, int error)
{
    g_state->readFaults << ReadFault{Canonical(path), offset, length, error};
}

void FaultySystem::DiskFullAt(const QString& path, std::int64_t size) { g_state->diskFull.insert(Canonical(path), size); }

void FaultySystem::ShortWrites(const QString& path, std::size_t maxPerCall)
{
    g_state->shortWrites.insert(Canonical(path), maxPerCall);
}

void FaultySystem::FailOpen(const QString& path, int error) { g_state->openFaults.insert(Canonical(path), error); }

int FaultySystem::FailedReads() const { return g_state->failedReads; }

int FaultySystem::OpenFiles() const { return int(g_state->paths.size()); }

int FaultySystem::WriteCalls() const { return g_state->writeCalls; }

}  // namespace tessevo::test
