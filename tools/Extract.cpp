#include "tools/Extract.h"

#include "core/AlignedBuffer.h"
#include "core/RangeCopier.h"
#include "core/DialogServices.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"

#include <QDateTime>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <limits>

namespace tessevo {

ExtractState Extraction;
std::int64_t& StartByte = Extraction.StartByte;
std::int64_t& EndByte = Extraction.EndByte;
std::int64_t& BytesWritten = Extraction.BytesWritten;
FileHandle& fromf = Extraction.fromf;
FileHandle& tof = Extraction.tof;

namespace {

bool g_copying = false;

// Marks the copy as running for as long as it is in its block loop, however it leaves it.
class CopyingScope {
public:
    CopyingScope() { g_copying = true; }
    ~CopyingScope() { g_copying = false; }
    CopyingScope(const CopyingScope&) = delete;
    CopyingScope& operator=(const CopyingScope&) = delete;
};

// Closes whichever of the two handles is open. A failing close is not reported: each takes its own
// code, so none is left for a later operation to raise.
void CloseBothQuietly()
{
    if (fromf.IsOpen()) {
        fromf.CloseQuiet();
        TakeIoStatus();
    }
    if (tof.IsOpen()) {
        tof.CloseQuiet();
        TakeIoStatus();
    }
}

// A failure the copy checks itself: its message, then the copy ends with both files closed.
void EndWithMessage(const QString& message)
{
    CloseBothQuietly();
    Dialogs().ShowMessage(message);
}

// Shown nowhere, while no window watches.
class NoWatcher : public ExtractWatcher {
public:
    void ShowWindow() override {}
    void Started(std::int64_t) override {}
    void BlockUnreadable(std::int64_t, std::int64_t) override {}
    void Counters(std::int64_t, std::int64_t) override {}
    void Ended(const QString&) override {}
};

NoWatcher g_noWatcher;
ExtractWatcher* g_watcher = &g_noWatcher;

// One copy: a start that opens both files and resolves the range, one block (or run of blocks) a step,
// an end that closes both files and writes the map. It reads and writes, as dd and ddrescue do, so it
// knows exactly which bytes it read: 1 MiB runs in the range's body, block by block where a run stopped
// short, and an unreadable block filled with "0" characters.
class ExtractRun {
public:
    explicit ExtractRun(ExtractWatcher& watcher) : watcher_(watcher), buffer_(kExtractBufferSize) {}

    // False when the copy ended here, its message shown (or, for a failed open, raised).
    bool Start(const QString& sourceName, const QString& destinationName);
    // One block or run: copied or filled, counted. False when the program is ending.
    bool Step();
    // The loop's test after a step.
    bool GoesOn()
    {
        return fromf.Position() < EndByte && !dataEnded_ && !fromf.Eof() && EndByte - StartByte > BytesWritten;
    }
    void End(const QString& sourceName, const QString& destinationName);

    LoopPacer& Pacer() { return pacer_; }

private:
    // The block of `block` bytes at p that could not be read: "0" characters in its place, and the copy
    // goes on behind it.
    void Fill(std::int64_t p, std::int64_t block);

    ExtractWatcher& watcher_;
    LoopPacer pacer_;
    AlignedBuffer buffer_;                  // the filled block
    std::unique_ptr<RangeCopier> copier_;   // once both files are open
    RunLength runs_;
    std::int64_t blockByBlockUntil_ = 0;    // where a run stopped short, the rest of it goes block by block
    bool dataEnded_ = false;                // the last read met the end of the source's data
    std::int64_t bytesFilled_ = 0;
    std::vector<ByteRange> unreadable_;   // the filled blocks, in source positions, merged when adjacent
};

bool ExtractRun::Start(const QString& sourceName, const QString& destinationName)
{
    BytesWritten = 0;
    ChunkSize = kDefaultChunkSize;

    // Writing a file into itself would destroy the source as it is read.
    if (IsSameFile(sourceName, destinationName)) {
        Dialogs().ShowMessage(QStringLiteral("La destination est le fichier source lui-même : %1").arg(destinationName));
        return false;
    }
    if (RefusedAsEndless({sourceName}))
        return false;

    fromf.Bind(sourceName);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur: ") + sourceName);
        return false;
    }
    fromf.OpenReadOnly();      // the medium being rescued is never written to

    // The range is checked before the destination is created, so a bad start leaves any existing
    // destination as it was.
    fromf.SeekQuiet(StartByte);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur seek(fromf,") + DecimalText64(StartByte)
                       + QStringLiteral(")"));
        return false;
    }
    // An end of 0 becomes the source's size, stored only once the destination is there: a copy that
    // cannot create it leaves the range as the command stored it, so the next copy reads to the end of
    // the file as it is then.
    const std::int64_t end = EndByte == 0 ? fromf.SizeQuiet() : EndByte;
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur filesize(fromf)"));
        return false;
    }

    tof.Bind(destinationName);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur: ") + destinationName);
        return false;
    }
    tof.Create();
    EndByte = end;
    // A block device is read around the cache: an unreadable sector costs that sector only.
    CopierSettings settings = SpeedSettings();
    settings.aroundTheCache = true;
    copier_ = std::make_unique<RangeCopier>(fromf, tof, settings);
    copier_->ReadAheadBefore(EndByte);
    watcher_.Started(EndByte - StartByte);
    return true;
}

bool ExtractRun::Step()
{
    pacer_.LetEventsRun();
    if (ToolLoopStopRequested())
        return false;
    const std::int64_t p = fromf.Position();
    // The Extract window's control may set any size up to the buffer.
    KeepChunkSizeInBuffer(kExtractBufferSize);
    ApplyBlockSizeRule(p, EndByte);
    const std::int64_t block = ChunkSize;
    const std::int64_t blocks = p < blockByBlockUntil_ ? 1 : runs_.Blocks(p - StartByte, EndByte - StartByte, block);
    const std::int64_t at = tof.Tell();

    const auto start = LoopPacer::Clock::now();
    const TransferResult copied = copier_->Copy(p, at, blocks * block, block);
    runs_.Took(LoopPacer::Clock::now() - start);
    dataEnded_ = copied.ended;
    if (copied.inWrite) {
        // The one place where a failed write becomes the I/O error: what fitted stays written, the
        // counters stay where the block before it left them.
        fromf.Seek(p + blocks * block);
        tof.Seek(at + copied.done);
        BytesWritten += copied.done / block * block;
        throw IoError(HostErrorCode(copied.error));
    }
    fromf.Seek(p + copied.done);
    tof.Seek(at + copied.done);
    BytesWritten += copied.done;
    if (copied.error != 0 && blocks > 1) {
        // Where a run stopped short the medium may be damaged: the rest of it goes block by block, so
        // the damaged area is not asked for again by every run that would start before it; so does the
        // rest of a read ahead that failed, which may reach past the run that took it.
        blockByBlockUntil_ = std::max(p + blocks * block, copier_->FailedReadEnd());
    } else if (copied.error != 0) {
        Fill(p, block);
    }
    if (copied.error == 0 && pacer_.CountersDue())
        watcher_.Counters(fromf.Tell(), BytesWritten);
    pacer_.LetEventsRun();
    return !ToolLoopStopRequested();
}

void ExtractRun::Fill(std::int64_t p, std::int64_t block)
{
    const std::int64_t errorOffset = fromf.Position();
    fromf.Seek(p + block);
    std::memset(buffer_.data(), kFillByte, size_t(block));
    bytesFilled_ += block;
    if (!unreadable_.empty() && unreadable_.back().pos + unreadable_.back().size == p)
        unreadable_.back().size += block;
    else
        unreadable_.push_back({p, block});
    watcher_.BlockUnreadable(errorOffset, bytesFilled_);
    BytesWritten += tof.Write(buffer_.data(), block);
    watcher_.Counters(fromf.Tell(), BytesWritten);
}

void ExtractRun::End(const QString& sourceName, const QString& destinationName)
{
    const std::int64_t reached = fromf.Position();
    fromf.Close();
    tof.Close();
    QString mapLine;
    if (!unreadable_.empty()) {
        // What could not be read, for ddrescue to go on with or ddrescueview to show.
        const QString mapName = MapFileName(destinationName);
        const std::int64_t end = std::max(reached, unreadable_.back().pos + unreadable_.back().size);
        const QByteArray text = MapFileText(sourceName, destinationName, StartByte, end, unreadable_);
        FileHandle map;
        map.Bind(mapName);
        int code = IsSameFile(mapName, sourceName) ? int(IoCode::AccessDenied) : 0;
        if (code == 0) {
            map.CreateNoLinkQuiet();   // a link standing at the name is never followed
            map.WriteQuiet(text.constData(), text.size());
            if (map.IsOpen())
                map.CloseQuiet();
            code = TakeIoStatus();
        }
        mapLine = code == 0 ? QStringLiteral("Carte des blocs illisibles : %1").arg(mapName)
                            : QStringLiteral("Carte des blocs illisibles non écrite (erreur %1) : %2")
                                  .arg(DecimalText(code), mapName);
    }
    watcher_.Ended(mapLine);
}

// A map's number: "0x" and at least eight upper-case hexadecimal digits.
QString Hex(std::int64_t value)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(qulonglong(value), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

void ExtractCommand()
{
    const QString source = RunDialogStep(*OpenDialog1, QStringLiteral("Open file to extract bytes from"));
    if (source.isEmpty())
        return;
    StartByte = ParsePosition(
        Dialogs().InputBox(QStringLiteral("byte debut"), QStringLiteral("byte debut"), QStringLiteral("0")));
    EndByte = ParsePosition(Dialogs().InputBox(QStringLiteral("byte fin"),
                                              QStringLiteral("byte fin  (entrez 0 pour le dernier byte du fichier)"),
                                              QStringLiteral("0")));
    if (EndByte != 0 && EndByte < StartByte)
        return;
    if (RunDialogStep(*SaveDialog1, QStringLiteral("Select destination file")).isEmpty())
        return;
    g_watcher->ShowWindow();
}

void ExtractBytes(const QString& sourceName, const QString& destinationName)
{
    if (ToolLoopRunning())
        return;
    ExtractWatcher& watcher = *g_watcher;
    ExtractRun run(watcher);
    if (!run.Start(sourceName, destinationName))
        return;

    ToolLoopScope loop;
    CopyingScope copying;
    bool stopped = false;
    try {
        do {
            if (!run.Step()) {
                stopped = true;
                break;
            }
        } while (run.GoesOn());
    } catch (...) {
        watcher.Counters(fromf.Tell(), BytesWritten);   // the counters keep the values the copy reached
        throw;
    }
    watcher.Counters(fromf.Tell(), BytesWritten);

    if (stopped) {   // the program is ending: close both files and leave
        CloseBothQuietly();
        return;
    }
    run.End(sourceName, destinationName);
}

bool ExtractBytesRunning() { return g_copying; }

void SetExtractWatcher(ExtractWatcher* watcher) { g_watcher = watcher ? watcher : &g_noWatcher; }

void UnsetExtractWatcher(ExtractWatcher* watcher)
{
    if (g_watcher == watcher)
        g_watcher = &g_noWatcher;
}

void ExtractState::Reset()
{
    StartByte = 0;
    EndByte = 0;
    BytesWritten = 0;
    CloseBothQuietly();
    fromf.Bind({});
    tof.Bind({});
}

}  // namespace tessevo

namespace tessevo {

QString MapFileName(const QString& destination) { return destination + QStringLiteral(".map"); }

QByteArray MapFileText(const QString& source, const QString& destination, std::int64_t start, std::int64_t end,
                       const std::vector<ByteRange>& unreadable)
{
    QByteArray text;
    auto line = [&text](const QString& l) { text += l.toUtf8() + '\n'; };
    line(QStringLiteral("# Mapfile of an extraction by Tessevo"));
    line(QStringLiteral("# Source: %1").arg(source));
    line(QStringLiteral("# Destination: %1 (its byte 0 is byte %2 of the source; unreadable blocks hold \"0\" characters)")
             .arg(destination, Hex(start)));
    line(QStringLiteral("# Written: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    line(QStringLiteral("# To go on with GNU ddrescue: ddrescue -i %1 -o 0 SOURCE DESTINATION MAPFILE").arg(Hex(start)));
    line(QStringLiteral("# current_pos  current_status  current_pass"));
    line(QStringLiteral("%1     +               1").arg(Hex(end)));
    line(QStringLiteral("#      pos        size  status"));
    auto area = [&line](std::int64_t pos, std::int64_t size, char status) {
        if (size > 0)
            line(QStringLiteral("%1  %2  %3").arg(Hex(pos), Hex(size), QChar(status)));
    };
    area(0, start, '?');
    std::int64_t at = start;
    for (const ByteRange& bad : unreadable) {
        const std::int64_t from = std::max(bad.pos, at);
        const std::int64_t to = std::min(bad.pos + bad.size, end);
        if (to <= from)
            continue;
        area(at, from - at, '+');
        area(from, to - from, '-');
        at = to;
    }
    area(at, end - at, '+');
    return text;
}

}  // namespace tessevo
