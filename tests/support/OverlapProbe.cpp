/*
 * Joins a hook on reads with a hook on writes to see whether reading runs ahead. Reads of the
 * source raise furthest_, and a qualifying write is held until furthest_ reaches the end of its
 * own bytes or the time is out. Both hooks keep a pointer to this probe, so it must outlive their
 * use.
 */
#include "support/OverlapProbe.h"

#include "support/FaultySystem.h"
#include "support/ReadRecorder.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

namespace tessevo::test {

OverlapProbe::OverlapProbe(FaultySystem& system, ReadRecorder& recorder, const QString& source,
                           const QString& destination, std::int64_t shift, int writes)
{
    const QString sourcePath = QFileInfo(source).canonicalFilePath();
    recorder.beforeRead = [this, sourcePath](const RecordedRead& read) {
        if (read.path == sourcePath && read.offset > furthest_.load())
            furthest_ = read.offset;
    };
    const QString name = QFileInfo(destination).fileName();
    system.BeforeWrite([this, name, shift, writes](const QString& file, std::int64_t offset, std::int64_t count) {
        const std::int64_t inSource = offset + shift;
        if (QFileInfo(file).fileName() != name || inSource < (1 << 20) || count <= 32768 || waited_ == writes)
            return;
        ++waited_;
        // With shift 0, a write of 65536 bytes at 1048576 waits for a read starting at 1114112 or
        // later.
        const std::int64_t past = inSource + count;
        QDeadlineTimer deadline(2000);
        while (furthest_.load() < past && !deadline.hasExpired())
            QThread::usleep(200);
        if (furthest_.load() >= past)
            ++meanwhile_;
    });
}

}  // namespace tessevo::test
