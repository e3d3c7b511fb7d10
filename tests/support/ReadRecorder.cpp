#include "support/ReadRecorder.h"

#include "core/SystemCalls.h"

#include <QFileInfo>

#include <cerrno>
#include <stdexcept>

namespace tessevo::test {

namespace {

ReadRecorder* g_recorder = nullptr;
ssize_t (*g_previousRead)(int, void*, size_t, off_t) = nullptr;

QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString PathOfDescriptor(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

}  // namespace

struct ReadRecorderAccess {
    static ssize_t Read(int fd, void* buffer, size_t count, off_t offset)
    {
        const RecordedRead read{PathOfDescriptor(fd), std::int64_t(offset), std::int64_t(count)};
        g_recorder->reads_ << read;
        if (g_recorder->beforeRead)
            g_recorder->beforeRead(read);
        return g_previousRead(fd, buffer, count, offset);
    }
};

ReadRecorder::ReadRecorder()
{
    if (g_recorder)
        throw std::logic_error("one ReadRecorder at a time");
    g_recorder = this;
    g_previousRead = Sys().pread;
    Sys().pread = &ReadRecorderAccess::Read;
}

ReadRecorder::~ReadRecorder()
{
    Sys().pread = g_previousRead;
    g_recorder = nullptr;
    g_previousRead = nullptr;
}

QList<std::int64_t> ReadRecorder::CountsOf(const QString& path) const
{
    const QString wanted = Canonical(path);
    QList<std::int64_t> counts;
    for (const RecordedRead& read : reads_)
        if (read.path == wanted)
            counts << read.count;
    return counts;
}

}  // namespace tessevo::test
