/*
 * Puts wrappers for reading, opening and copying into the system-call table, which note the call
 * in the living recorder and hand it to the entry found before. Reads are stored under the path
 * behind their descriptor, so the queries can pick out a file by its canonical name. The wrappers
 * sit in a friend struct because they fill the recorder's private lists. Recorders cannot be
 * nested, and wrappers laid over this one must be removed before it goes.
 */
#include "support/ReadRecorder.h"
#include "support/TempFolder.h"

#include "core/SystemCalls.h"

#include <QThread>

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace tessevo::test {

namespace {

ReadRecorder* g_recorder = nullptr;
std::mutex g_recordLock;   // reads may come from several threads at once
ssize_t (*g_previousRead)(int, void*, size_t, off_t) = nullptr;
int (*g_previousOpen)(const char*, int, mode_t) = nullptr;
ssize_t (*g_previousCopy)(int, off_t*, int, off_t*, size_t, unsigned) = nullptr;

QString PathOfDescriptor(int fd)
{
    // Under /proc/self/fd each open descriptor is a link to its file, which gives a name where the
    // call has only a number.
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

}  // namespace

struct ReadRecorderAccess {
    static ssize_t Read(int fd, void* buffer, size_t count, off_t offset)
    {
        const RecordedRead read{PathOfDescriptor(fd), std::int64_t(offset), std::int64_t(count)};
        {
            // The lock covers the note and the hook but not the read below, so hooks of concurrent
            // preads take turns while the reads may overlap. A hook must not pread through the
            // table itself: the mutex is not recursive.
            const std::lock_guard<std::mutex> hold(g_recordLock);
            g_recorder->reads_ << read;
            if (g_recorder->beforeRead)
                g_recorder->beforeRead(read);
        }
        return g_previousRead(fd, buffer, count, offset);
    }

    // The system's own copy reads too: noted as a read of its source.
    static ssize_t Copy(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
    {
        // The offset is taken before the call, which moves it on.
        const RecordedRead read{PathOfDescriptor(fdIn), std::int64_t(*offsetIn), std::int64_t(count)};
        g_recorder->reads_ << read;
        if (g_recorder->beforeRead)
            g_recorder->beforeRead(read);
        return g_previousCopy(fdIn, offsetIn, fdOut, offsetOut, count, flags);
    }

    static int Open(const char* path, int flags, mode_t mode)
    {
        g_recorder->opened_ << QString::fromLocal8Bit(path);
        return g_previousOpen(path, flags, mode);
    }
};

ReadRecorder::ReadRecorder()
{
    if (g_recorder)
        throw std::logic_error("one ReadRecorder at a time");
    // Set before the table changes, since the wrappers use g_recorder without a null check.
    g_recorder = this;
    g_previousRead = Sys().pread;
    Sys().pread = &ReadRecorderAccess::Read;
    g_previousOpen = Sys().open;
    Sys().open = &ReadRecorderAccess::Open;
    g_previousCopy = Sys().copy_file_range;
    Sys().copy_file_range = &ReadRecorderAccess::Copy;
}

ReadRecorder::~ReadRecorder()
{
    Sys().pread = g_previousRead;
    Sys().open = g_previousOpen;
    Sys().copy_file_range = g_previousCopy;
    g_recorder = nullptr;
    g_previousRead = nullptr;
    g_previousOpen = nullptr;
}

QList<std::int64_t> ReadRecorder::Counts() const
{
    QList<std::int64_t> counts;
    for (const RecordedRead& read : reads_)
        counts << read.count;
    return counts;
}

std::int64_t ReadRecorder::Largest() const
{
    std::int64_t largest = 0;
    for (const RecordedRead& read : reads_)
        largest = std::max(largest, read.count);
    return largest;
}

QList<std::int64_t> ReadRecorder::CountsOf(const QString& path) const
{
    // Stored paths are link targets, so the name asked for is made canonical before comparing.
    const QString wanted = Canonical(path);
    QList<std::int64_t> counts;
    for (const RecordedRead& read : reads_)
        if (read.path == wanted)
            counts << read.count;
    return counts;
}

std::int64_t ReadRecorder::LargestIn(const QString& path, std::int64_t from, std::int64_t to) const
{
    const QString wanted = Canonical(path);
    std::int64_t largest = 0;
    // Only where a read starts matters: for [0, 100), one at 99 counts with its whole size and one
    // at 100 does not.
    for (const RecordedRead& read : reads_)
        if (read.path == wanted && read.offset >= from && read.offset < to)
            largest = std::max(largest, read.count);
    return largest;
}

void ReadRecorder::SlowDown(const QString& path, std::int64_t from, std::int64_t to, int ms)
{
    // The path is resolved once, here. For a pread the wait happens under g_recordLock, so other
    // recorded preads wait as well.
    beforeRead = [slow = Canonical(path), from, to, ms](const RecordedRead& read) {
        if (read.path == slow && read.offset >= from && read.offset < to)
            QThread::msleep(ms);
    };
}

}  // namespace tessevo::test
