#pragma once
// Watches the file layer's opens and reads at the system-call table: every open is noted by its name,
// every pread (file, offset, count), and every copy the system makes between two files as a read of its
// source; a hook may run before each, in the middle of a real loop (to change ChunkSize between two
// blocks, type into a field, look at the menu). It runs on the thread that reads: the user-interface
// thread, but for the checksum's whole blocks of a large file, read on several threads, and for the
// runs a copy reads ahead past its first MiB, read on a helper thread (there one call at a time, and a
// hook must leave the widgets alone). Reads then go on to whatever was
// in the table before, so it may sit on top of a FaultySystem created earlier.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tessevo::test {

struct RecordedRead {
    QString path;   // canonical path of the file read
    std::int64_t offset;
    std::int64_t count;
};

class ReadRecorder {
public:
    ReadRecorder();    // installs itself in the file layer's table
    ~ReadRecorder();   // puts back the read call it found
    ReadRecorder(const ReadRecorder&) = delete;
    ReadRecorder& operator=(const ReadRecorder&) = delete;

    // Runs before each read with the read about to be made (already noted in reads()).
    std::function<void(const RecordedRead&)> beforeRead;

    const QList<RecordedRead>& Reads() const { return reads_; }
    // Every name the file layer tried to open (or create), as it was passed, in order.
    const QStringList& Opened() const { return opened_; }
    // The counts asked of that file, in order.
    QList<std::int64_t> CountsOf(const QString& path) const;
    // The counts asked of any file, in order, and the largest of them (0 when nothing was read).
    QList<std::int64_t> Counts() const;
    std::int64_t Largest() const;
    // The largest count asked of that file by a read that starts in [from, to); 0 when none did.
    std::int64_t LargestIn(const QString& path, std::int64_t from, std::int64_t to) const;
    // A slow stretch of a medium: from now on every read of that file that starts in [from, to) first
    // waits ms milliseconds. It takes the place of beforeRead.
    void SlowDown(const QString& path, std::int64_t from, std::int64_t to, int ms);

private:
    friend struct ReadRecorderAccess;
    QList<RecordedRead> reads_;
    QStringList opened_;
};

}  // namespace tessevo::test
