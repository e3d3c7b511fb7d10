#include "tools/Checksum.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Crc32.h"
#include "tools/Form4.h"
#include "tools/SegmentReads.h"

#include <QLineEdit>

#include <algorithm>
#include <thread>

namespace tessevo {

namespace {

constexpr std::int32_t kChecksumBufferSize = 32768;
static_assert(SegmentReads::kSegmentBlock == kChecksumBufferSize);

// Files from this size on have their whole blocks read by several threads at once; below it a thread
// would cost more than it brings.
constexpr std::int64_t kSegmentsFrom = 8 * SegmentReads::kSegmentLength;
// Threads reading at once, the window's own included: two more are what it takes for the reads and the
// folds together to keep up with a single thread's bare reads.
constexpr int kReaders = 3;

int ReadersHere()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(std::min<unsigned>(cores, kReaders));
}

}  // namespace

void ChecksumCommand()
{
    const QString name = RunDialogStep(*OpenDialog1, {});
    if (name.isEmpty())
        return;
    ComputeCrc32(name);
}

void ComputeCrc32(const QString& fileName)
{
    if (ToolLoopRunning())
        return;
    TForm4& window = *Form4;
    window.ShowInFront();
    window.Edit2->clear();
    window.Edit4->clear();
    if (RefusedAsEndless({fileName}))
        return;
    FileHandle file;
    file.Bind(fileName);
    file.OpenReadOnly();

    ToolLoopScope loop;
    LoopPacer pacer;
    AlignedBuffer buffer(kChecksumBufferSize);
    std::uint32_t value = kCrc32Initial;
    bool blockRead = false;   // a failed first read leaves Edit2 as empty as it was
    try {
        // The whole blocks of a large file first, on several threads, joined in order; then on from
        // there in order: the last part block, whatever the file grew by, and the empty read that ends
        // it. A segment that ended early (a read failed, the data ended) ends this part where it did,
        // as one reading in order would have.
        const std::int64_t size = file.SizeQuiet();
        if (TakeIoStatus() == 0 && size >= kSegmentsFrom) {
            SegmentReads reads(file.Descriptor(), size / kChecksumBufferSize * kChecksumBufferSize, ReadersHere());
            std::int64_t joinedEnd = 0;
            const auto keepGoing = [&] {
                pacer.LetEventsRun();
                return !ToolLoopStopRequested();
            };
            while (reads.Joined() < reads.Count()) {
                if (const SegmentReads::Result* result = reads.Next()) {
                    const std::int64_t segment = reads.Joined();
                    value = Crc32Join(value, result->crc, std::uint64_t(result->bytes));
                    joinedEnd = reads.Start(segment) + result->bytes;
                    blockRead = blockRead || result->bytes > 0 || result->error == 0;
                    const int error = result->error;
                    const bool whole = result->bytes == reads.Length(segment);
                    reads.Release();
                    if (error != 0) {
                        file.Seek(joinedEnd);   // where the failed read started
                        SetIoStatus(HostErrorCode(error));
                        RaiseIfIoFailed();
                    }
                    if (!whole)
                        break;
                    continue;
                }
                if (const std::int64_t segment = reads.Take(); segment >= 0) {
                    if (!reads.Read(segment, buffer.data(), keepGoing))
                        return;   // the program is ending; the helpers stop as the reads go
                } else {
                    reads.Pause();
                }
                if (pacer.CountersDue())
                    window.Edit2->setText(DecimalText64(joinedEnd));
                pacer.LetEventsRun();
                if (ToolLoopStopRequested())
                    return;
            }
            file.Seek(joinedEnd);
        }
        std::int64_t n = 0;
        do {
            n = file.Read(buffer.data(), kChecksumBufferSize);
            blockRead = true;
            value = Crc32Update(value, buffer.data(), std::size_t(n));
            if (pacer.CountersDue())
                window.Edit2->setText(DecimalText64(file.Position()));
            pacer.LetEventsRun();
            if (ToolLoopStopRequested())
                return;   // the program is ending; the handle closes as it goes out of scope
        } while (n != 0);
    } catch (...) {
        if (blockRead)
            window.Edit2->setText(DecimalText64(file.Tell()));   // the position after the last good block
        throw;
    }
    window.Edit2->setText(DecimalText64(file.Position()));
    file.Close();
    window.Edit4->setText(QStringLiteral("$%1").arg(value ^ kCrc32FinalXor, 8, 16, QLatin1Char('0')).toUpper());
}

}  // namespace tessevo
