#include "tools/Checksum.h"

#include "core/AlignedBuffer.h"
#include "core/FileHandle.h"
#include "core/Numbers.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Crc32.h"
#include "tools/Form4.h"

#include <QLineEdit>

#include <atomic>
#include <system_error>
#include <thread>

namespace tessevo {

namespace {

constexpr std::int32_t kChecksumBufferSize = 32768;
constexpr std::size_t kBatch = 8 * std::size_t(kChecksumBufferSize);   // what is folded at a time

// Folds what was read on a second thread, one batch of blocks at a time, while the next batch is read
// into the other buffer: the reads are the cost, and the fold then adds nothing beside them. The hand-
// over is a flag both threads watch for a moment before the worker sleeps on it, as a wake-up through
// the system would cost as much as a batch's fold; the second thread lives only while the checksum
// runs. Without a thread to be had, each batch is
// folded where it is handed over. The value is exact once Value() returns; a batch is never written
// while it is folded.
class FoldBehind {
public:
    FoldBehind() : buffers_{AlignedBuffer(kBatch), AlignedBuffer(kBatch)}
    {
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // no second thread: Fold does the work itself
        }
    }
    ~FoldBehind()
    {
        if (!worker_.joinable())
            return;
        WaitUntilFolded();
        quit_.store(true, std::memory_order_release);
        pending_.store(true, std::memory_order_release);   // wakes a worker that sleeps
        pending_.notify_one();
        worker_.join();
    }
    FoldBehind(const FoldBehind&) = delete;
    FoldBehind& operator=(const FoldBehind&) = delete;

    // The buffer the next blocks are read into.
    char* Batch() { return buffers_[current_].data(); }

    // Hands the first length bytes of Batch() over to be folded, once the batch before it is folded;
    // the other buffer, that batch's, becomes Batch().
    void Fold(std::size_t length)
    {
        if (!worker_.joinable()) {
            value_ = Crc32Update(value_, buffers_[current_].data(), length);
            return;
        }
        WaitUntilFolded();
        data_ = buffers_[current_].data();
        length_ = length;
        pending_.store(true, std::memory_order_release);
        pending_.notify_one();   // a system call only when the worker sleeps
        current_ ^= 1;
    }

    // The running value, once every batch handed over is folded.
    std::uint32_t Value()
    {
        WaitUntilFolded();
        return value_;
    }

private:
    void WaitUntilFolded()
    {
        while (pending_.load(std::memory_order_acquire))
            Pause();
    }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    void Run()
    {
        int idle = 0;
        while (true) {
            if (!pending_.load(std::memory_order_acquire)) {
                // Between batches the wait is short; a long one (the window's events, a slow medium)
                // sleeps until the next batch comes.
                if (++idle > 4096)
                    pending_.wait(false, std::memory_order_acquire);
                else
                    Pause();
                continue;
            }
            idle = 0;
            if (quit_.load(std::memory_order_acquire))
                return;
            value_ = Crc32Update(value_, data_, length_);
            pending_.store(false, std::memory_order_release);
        }
    }

    AlignedBuffer buffers_[2];
    int current_ = 0;
    std::thread worker_;
    std::atomic<bool> pending_ = false;   // a batch waits for its fold, or is in it
    std::atomic<bool> quit_ = false;
    const char* data_ = nullptr;          // written only while nothing is pending
    std::size_t length_ = 0;
    std::uint32_t value_ = kCrc32Initial; // the worker's while a batch is pending
};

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
    FoldBehind fold;
    std::size_t filled = 0;   // bytes of the batch read and not handed over yet
    std::int64_t n = 0;
    bool blockRead = false;   // a failed first read leaves Edit2 as empty as it was
    try {
        do {
            n = file.Read(fold.Batch() + filled, kChecksumBufferSize);
            blockRead = true;
            filled += std::size_t(n);
            if (n == 0 || filled + kChecksumBufferSize > kBatch) {
                fold.Fold(filled);
                filled = 0;
            }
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
    const std::uint32_t value = fold.Value();
    window.Edit2->setText(DecimalText64(file.Position()));
    file.Close();
    window.Edit4->setText(QStringLiteral("$%1").arg(value ^ kCrc32FinalXor, 8, 16, QLatin1Char('0')).toUpper());
}

}  // namespace tessevo
