#include "tools/Extract.h"

#include "core/AlignedBuffer.h"
#include "core/RangeCopier.h"
#include "core/DialogServices.h"
#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/NewFile.h"
#include "core/Numbers.h"
#include "core/RescueMapFile.h"
#include "core/RescuePasses.h"
#include "core/SystemCalls.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/LoopPacer.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"

#include <QFile>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace tessevo {

ExtractState Extraction;
std::int64_t& StartByte = Extraction.StartByte;
std::int64_t& EndByte = Extraction.EndByte;
std::int64_t& BytesWritten = Extraction.BytesWritten;
FileHandle& fromf = Extraction.fromf;
FileHandle& tof = Extraction.tof;

namespace {

bool g_copying = false;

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
    void MapBegun(const RescueMap&, std::int64_t, std::int64_t) override {}
    void Reading(std::int64_t) override {}
    void MapEnded() override {}
};

NoWatcher g_noWatcher;
ExtractWatcher* g_watcher = &g_noWatcher;

// The map of the running (or last) rescue, and the position it reads now.
RescueMap g_rescueMap;
bool g_haveRescueMap = false;
std::int64_t g_readingNow = -1;
bool g_skipAhead = false;
std::chrono::milliseconds g_mapSaveInterval = MapSaveClock::kInterval;

constexpr StatusSet kNotTried{AreaStatus::NotTried};
constexpr StatusSet kFailed{AreaStatus::NotTrimmed, AreaStatus::NotScraped, AreaStatus::BadSector};

// The map with its extent grown to extent, the new positions not tried.
RescueMap Grown(const RescueMap& map, std::int64_t extent)
{
    RescueMap grown(extent);
    for (const MapArea& area : map.Areas())
        grown.Set(area.pos, area.size, area.status);
    return grown;
}

// What stands at name, looked at without following a link; error takes the errno of a look that
// failed (Unknown).
NameHolds HoldsAt(const QString& name, int* error = nullptr)
{
    const QByteArray host = HostName(name);
    const NameHolds holds = WhatNameHolds(host);
    if (error)
        *error = holds == NameHolds::Unknown ? errno : 0;
    return holds;
}

// Whether what stands there is a plain file (with other names or not).
bool IsPlain(NameHolds holds) { return holds == NameHolds::PlainFile || holds == NameHolds::LinkedFile; }

// The name a map's "# Source: " comment gives, read back from its shell quoting: as it is when plain,
// the inside of single quotes (with '\'' for a quote). Nothing for the $'...' form (a name with a control
// character), which is then only compared as written.
std::optional<QString> UnquotedName(const QByteArray& quoted)
{
    if (quoted.startsWith("$'"))
        return std::nullopt;
    if (!quoted.startsWith('\''))
        return QFile::decodeName(quoted);
    if (quoted.size() < 2 || !quoted.endsWith('\''))
        return std::nullopt;
    QByteArray name = quoted.mid(1, quoted.size() - 2);
    name.replace("'\\''", "'");
    return QFile::decodeName(name);
}

// Whether the source a map names is this source: written the same way, or the same file under
// another spelling (a link, another path).
bool SameSource(const QByteArray& named, const QString& source)
{
    if (named == ShellQuoted(HostName(source)))
        return true;
    const std::optional<QString> name = UnquotedName(named);
    return name && IsSameFile(*name, source);
}

// One copy: a start that opens both files, resolves the range and decides on the map (a fresh copy, or
// one that goes on from the map of a cut rescue), one block (or run of blocks) a step, an end that keeps
// or removes the map and closes both files. It reads and writes, as dd and ddrescue do, so it knows
// exactly which bytes it read: 1 MiB runs in the range's body, block by block where a run stopped
// short, and an unreadable block filled with "0" characters. Every step marks what it did in the map
// (read: rescued; a block that failed whole: not trimmed; a skipped area stays not tried), and the map
// goes to disk at most every 5 seconds and at every end, after the destination's bytes it counts.
class ExtractRun {
public:
    explicit ExtractRun(ExtractWatcher& watcher) : watcher_(watcher), buffer_(kExtractBufferSize)
    {
        std::memset(buffer_.data(), kFillByte, buffer_.size());
    }

    // False when the copy ended here, its message shown (or, for a failed open, raised).
    bool Start(const QString& sourceName, const QString& destinationName);
    // Whether there is anything to read: a resumed copy may find every position tried already.
    bool HasWork() const { return !resumed_ || stretchEnd_ > fromf.Tell(); }
    // One block or run: copied or filled, counted. False when the program is ending.
    bool Step();
    // The loop's test after a step; a resumed copy moves on to the next stretch not tried.
    bool GoesOn();
    // The normal end: the map kept (or removed when every byte was read), both files closed.
    void End();
    // Any other end (an error on its way to its box, the program ending): the map kept as it stands.
    void SaveOnTheWayOut();

    LoopPacer& Pacer() { return pacer_; }
    // The end of the map's range (the range's end cut at the source's end), once started.
    std::int64_t MapEnd() const { return mapEnd_; }

private:
    // The position read now, for RescueReadingNow() and the watcher's picture of the map.
    void ReadingAt(std::int64_t position)
    {
        g_readingNow = position;
        watcher_.Reading(position);
    }
    enum class MapChoice { Fresh, Resume, LeaveAlone };
    // Looks at a map beside an existing destination (destination: what stands at its name); asks
    // whether to go on from it.
    MapChoice ExamineMap(MapContent& content, NameHolds destination);
    // A map that cannot be taken: said in a box, and left as it is.
    MapChoice NotTaken(const QString& reason);
    // The block of `block` bytes at p that could not be read: "0" characters in its place (and in the
    // bytes skipped after it), and the copy goes on behind them.
    void Fill(std::int64_t p, std::int64_t block);
    // Marks source positions pos .. pos + size - 1, growing the map where the source grew.
    void Mark(std::int64_t pos, std::int64_t size, AreaStatus status);
    // Moves both files to the next stretch not tried at or after p (a resumed copy); false at none.
    bool ToNextStretch(std::int64_t p);
    void SaveIfDue();
    void SaveMap(const MapPosition& position);
    MapPosition PositionNow() const;

    ExtractWatcher& watcher_;
    LoopPacer pacer_;
    AlignedBuffer buffer_;                  // filler, written in place of what could not be read
    std::unique_ptr<RangeCopier> copier_;   // once both files are open
    RunLength runs_;
    std::int64_t blockByBlockUntil_ = 0;    // where a run stopped short, the rest of it goes block by block
    bool dataEnded_ = false;                // the last read met the end of the source's data
    std::int64_t bytesFilled_ = 0;

    QString source_;
    QString destination_;
    QString mapName_;
    RescueMap& map_ = g_rescueMap;
    std::int64_t sourceSize_ = -1;          // -1: not known
    std::int64_t mapEnd_ = 0;               // the map's range is StartByte .. mapEnd_ - 1
    bool keepsMap_ = false;                 // the map is saved beside the destination
    QString mapRefusal_;                    // why there is no map beside the destination
    bool resumed_ = false;                  // going on from the map of a cut rescue
    std::int64_t stretchEnd_ = 0;           // the end of what may be read without reading a position twice
    MapSaveClock clock_;
    MapSaveResult lastSave_;
    std::optional<SkipAhead> skip_;
};

bool ExtractRun::Start(const QString& sourceName, const QString& destinationName)
{
    BytesWritten = 0;
    ChunkSize = kDefaultChunkSize;
    source_ = sourceName;
    destination_ = destinationName;
    mapName_ = MapFileName(destinationName);

    if (RescueRefused(sourceName, destinationName))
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
    if (EndByte == 0) {
        sourceSize_ = end;
    } else {
        sourceSize_ = fromf.SizeQuiet();
        if (TakeIoStatus() != 0)
            sourceSize_ = -1;   // the map then covers the range as typed
    }
    // The map covers what the copy can read: the range, cut at the source's end; the one byte at the
    // start that a copy always reads at least.
    mapEnd_ = std::max(sourceSize_ >= 0 ? std::min(end, sourceSize_) : end, StartByte + 1);

    tof.Bind(destinationName);
    if (const int code = TakeIoStatus()) {
        EndWithMessage(DecimalText(code) + QStringLiteral(" Erreur sur: ") + destinationName);
        return false;
    }

    // A map only beside a plain file: none beside /dev/null or a device.
    const FileKind destinationKind = KindOf(destinationName);
    keepsMap_ = destinationKind == FileKind::Regular || destinationKind == FileKind::Missing;
    MapChoice choice = MapChoice::Fresh;
    MapContent content;
    if (keepsMap_) {
        // Only a destination already there may have a map to go on from.
        const NameHolds there = HoldsAt(destinationName);
        if (there != NameHolds::Nothing && there != NameHolds::Unknown)
            choice = ExamineMap(content, there);
    }
    if (choice == MapChoice::LeaveAlone)
        keepsMap_ = false;

    if (choice == MapChoice::Resume) {
        tof.OpenExisting();   // written in place: what the map counts stays as it is
        resumed_ = true;
        map_ = std::move(content.map);
        if (map_.Extent() < mapEnd_)
            map_ = Grown(map_, mapEnd_);
        // The counters go on from what the cut rescue wrote.
        BytesWritten = (mapEnd_ - StartByte) - map_.Total(kNotTried, StartByte, mapEnd_);
        bytesFilled_ = map_.Total(kFailed, StartByte, mapEnd_);
    } else {
        // The map an earlier copy left goes before the destination is created again: it would count
        // bytes the new destination does not hold. This copy's own map follows within 5 seconds.
        if (keepsMap_)
            RemoveMapFile(mapName_);
        tof.Create();
        map_ = RescueMap(mapEnd_);
    }
    if (keepsMap_)
        RemoveLeftOverMapCopies(mapName_);   // what a save killed on its way left
    g_haveRescueMap = true;
    EndByte = end;
    if (g_skipAhead)
        skip_.emplace(mapEnd_ - StartByte);
    // A block device is read around the cache: an unreadable sector costs that sector only.
    CopierSettings settings = SpeedSettings();
    settings.aroundTheCache = true;
    copier_ = std::make_unique<RangeCopier>(fromf, tof, settings);
    if (resumed_) {
        ToNextStretch(StartByte);
    } else {
        stretchEnd_ = mapEnd_;
        copier_->ReadAheadBefore(EndByte);
    }
    g_readingNow = fromf.Tell();   // where the first read goes
    watcher_.Started(EndByte - StartByte);
    clock_ = MapSaveClock(MapSaveClock::Clock::now(), g_mapSaveInterval);
    return true;
}

ExtractRun::MapChoice ExtractRun::NotTaken(const QString& reason)
{
    Dialogs().ShowMessage(
        QStringLiteral("La carte %1 n'est pas reprise : %2. Elle est laissée telle quelle ; cette copie n'écrit pas de carte.")
            .arg(mapName_, reason));
    mapRefusal_ = reason;
    return MapChoice::LeaveAlone;
}

ExtractRun::MapChoice ExtractRun::ExamineMap(MapContent& content, NameHolds destination)
{
    int lookError = 0;
    const NameHolds map = HoldsAt(mapName_, &lookError);
    if (map == NameHolds::Unknown)
        return NotTaken(IoErrorMessage(HostErrorCode(lookError)));
    if (map == NameHolds::Nothing)
        return MapChoice::Fresh;
    if (!IsPlain(map))
        return NotTaken(QStringLiteral("%1 porte ce nom").arg(NameHoldsText(map)));
    MapReadError error;
    QByteArray text;
    if (!ReadMapFile(mapName_, content, error, &text))
        return NotTaken(error.Text());
    // The same source: the one the map names, where it names one (every map written here does), by its
    // name or as the same file; a map of ddrescue's own is taken on its fit to the range.
    if (const std::optional<QByteArray> named = MapSourceComment(text); named && !SameSource(*named, source_))
        return NotTaken(QStringLiteral("elle est celle d'une autre source (%1)").arg(QString::fromLocal8Bit(*named)));
    if (const MapFit fit = FitOfMap(content.map, StartByte, mapEnd_, sourceSize_); fit != MapFit::Fits)
        return NotTaken(MapFitText(fit));
    // ddrescue's copy must have its byte 0 at the range's start, as this copy has (-i START -o 0).
    if (const DdrescueShift ddrescue = DdrescueShiftOf(text); ddrescue.commandLine && !ddrescue.shift)
        return NotTaken(QStringLiteral("sa ligne de commande de ddrescue ne dit pas où sa copie commence"));
    else if (ddrescue.commandLine && *ddrescue.shift != StartByte)
        return NotTaken(QStringLiteral("la copie de ddrescue commence à la position %1 de la source, non à %2 (-i %2 -o 0)")
                            .arg(DecimalText64(*ddrescue.shift), DecimalText64(StartByte)));
    // The destination must be the one the map describes: a plain file (not a link put in its place),
    // holding at least every byte the map counts as rescued, and no more than the range. (ddrescue
    // leaves its failed areas unwritten, so a copy of its own may end before its last failed area.)
    if (!IsPlain(destination))
        return NotTaken(QStringLiteral("la destination n'est plus un fichier ordinaire"));
    const std::int64_t size = FileSizeOf(destination_);
    const std::optional<MapArea> lastRescued =
        content.map.Find(StatusSet{AreaStatus::Rescued}, StartByte, mapEnd_, Direction::Backwards);
    const std::int64_t counted = lastRescued ? lastRescued->End() - StartByte : 0;
    if (size < counted)
        return NotTaken(QStringLiteral("la destination est plus courte (%1 octets) que ce que la carte compte comme sauvé (%2 octets)")
                            .arg(DecimalText64(size), DecimalText64(counted)));
    if (size > mapEnd_ - StartByte)
        return NotTaken(QStringLiteral("la destination est plus longue (%1 octets) que la plage (%2 octets)")
                            .arg(DecimalText64(size), DecimalText64(mapEnd_ - StartByte)));

    const std::int64_t notTried = content.map.Total(kNotTried, StartByte, mapEnd_);
    const std::int64_t failed = content.map.Total(kFailed, StartByte, mapEnd_);
    const QString question =
        QStringLiteral("Reprendre le sauvetage dans %1 ? Il reste %2 octets à sauver : %3 octets jamais lus, "
                       "lus maintenant, et %4 octets illisibles, laissés à Retry!. "
                       "Annuler recommence la copie depuis le début.")
            .arg(destination_, DecimalText64(notTried + failed), DecimalText64(notTried), DecimalText64(failed));
    return Dialogs().Confirm(question) ? MapChoice::Resume : MapChoice::Fresh;
}

bool ExtractRun::ToNextStretch(std::int64_t p)
{
    const std::optional<MapArea> next = map_.Find(kNotTried, p, mapEnd_);
    if (!next) {
        stretchEnd_ = p;
        return false;
    }
    fromf.Seek(next->pos);
    tof.Seek(next->pos - StartByte);
    stretchEnd_ = next->End();
    blockByBlockUntil_ = 0;
    // The read ahead never reaches what the map counts already: nothing is read twice.
    copier_->ReadAheadBefore(stretchEnd_);
    return true;
}

bool ExtractRun::GoesOn()
{
    if (resumed_) {
        if (dataEnded_)
            return false;
        const std::int64_t p = fromf.Position();
        return (p < stretchEnd_ || ToNextStretch(p)) && !fromf.Eof();
    }
    return fromf.Position() < EndByte && !dataEnded_ && !fromf.Eof() && EndByte - StartByte > BytesWritten;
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
    std::int64_t block = ChunkSize;
    if (resumed_)
        block = std::max<std::int64_t>(std::min(block, stretchEnd_ - p), 1);
    std::int64_t blocks = p < blockByBlockUntil_ ? 1 : runs_.Blocks(p - StartByte, EndByte - StartByte, block);
    if (resumed_)
        blocks = std::max<std::int64_t>(std::min(blocks, (stretchEnd_ - p) / block), 1);
    const std::int64_t at = tof.Tell();
    ReadingAt(p);

    const auto start = LoopPacer::Clock::now();
    const TransferResult copied = copier_->Copy(p, at, blocks * block, block);
    runs_.Took(LoopPacer::Clock::now() - start);
    dataEnded_ = copied.ended;
    if (copied.inWrite) {
        // The one place where a failed write becomes the I/O error: what fitted stays written, the
        // counters stay where the block before it left them.
        Mark(p, copied.done, AreaStatus::Rescued);
        fromf.Seek(p + blocks * block);
        tof.Seek(at + copied.done);
        BytesWritten += copied.done / block * block;
        throw IoError(HostErrorCode(copied.error));
    }
    Mark(p, copied.done, AreaStatus::Rescued);
    if (copied.done > 0 && skip_)
        skip_->AfterGoodRead();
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
    SaveIfDue();
    ReadingAt(fromf.Tell());   // the next read's position, while events run
    pacer_.LetEventsRun();
    return !ToolLoopStopRequested();
}

void ExtractRun::Fill(std::int64_t p, std::int64_t block)
{
    const std::int64_t errorOffset = fromf.Position();
    // With skip ahead, the bytes after the block are left for later, not tried: the copy reads on
    // beyond them, so the readable data past a bad zone are saved first.
    std::int64_t skip = skip_ ? skip_->AfterFailure(block) : 0;
    skip = std::clamp<std::int64_t>(std::min(skip, stretchEnd_ - (p + block)), 0, skip);
    fromf.Seek(p + block + skip);
    bytesFilled_ += block + skip;
    watcher_.BlockUnreadable(errorOffset, bytesFilled_);
    BytesWritten += tof.Write(buffer_.data(), block);
    Mark(p, block, AreaStatus::NotTrimmed);
    for (std::int64_t left = skip; left > 0;) {
        const std::int64_t part = std::min<std::int64_t>(left, kExtractBufferSize);
        BytesWritten += tof.Write(buffer_.data(), part);
        left -= part;
    }
    watcher_.Counters(fromf.Tell(), BytesWritten);
}

void ExtractRun::Mark(std::int64_t pos, std::int64_t size, AreaStatus status)
{
    if (size <= 0)
        return;
    if (pos + size > map_.Extent())
        map_ = Grown(map_, pos + size);
    map_.Set(pos, size, status);
}

MapPosition ExtractRun::PositionNow() const
{
    // The copy while positions of the range are not tried; else what comes next is the trimming.
    if (map_.Find(kNotTried, StartByte, mapEnd_))
        return {fromf.Tell(), MapPhase::Copying, 1};
    return {StartByte, MapPhase::Trimming, 1};
}

void ExtractRun::SaveMap(const MapPosition& position)
{
    // The destination's bytes reach the medium before a map that counts them replaces the last one.
    const int destination = tof.Descriptor();
    lastSave_ = SaveRescueMap({source_, destination_, mapName_, StartByte, mapEnd_, {}}, {map_, position},
                              [destination] { return Sys().fdatasync(destination) == 0 ? 0 : errno; });
}

void ExtractRun::SaveIfDue()
{
    if (keepsMap_ && clock_.Due()) {
        SaveMap(PositionNow());
        clock_.Saved();
    }
}

void ExtractRun::SaveOnTheWayOut()
{
    g_readingNow = -1;
    if (keepsMap_ && tof.IsOpen())
        SaveMap(PositionNow());
    CloseBothQuietly();
}

void ExtractRun::End()
{
    const std::int64_t reached = fromf.Position();
    g_readingNow = -1;
    // Every byte read: every position of the range up to where the source's data ended is rescued.
    const std::int64_t dataEnd = dataEnded_ || fromf.Eof() ? std::min(reached, mapEnd_) : mapEnd_;
    const bool everyByteRead = map_.Total(kNotRescued, StartByte, std::max(dataEnd, StartByte)) == 0;
    QString mapLine;
    if (keepsMap_ && everyByteRead) {
        // The map goes once the copy is closed without a failure: a close that reports a lost write
        // leaves it for the copy to go on from.
        fromf.Close();
        tof.Close();
        RemoveMapFile(mapName_);   // a map of an earlier copy would mislead ddrescue and its viewers
        watcher_.Ended(mapLine);
        return;
    }
    if (keepsMap_) {
        // What could not be read, for "Retry!", ddrescue to go on with or ddrescueview to show.
        SaveMap(PositionNow());
        mapLine = lastSave_.Saved()
                      ? QStringLiteral("Carte des blocs illisibles : %1").arg(mapName_)
                      : QStringLiteral("Carte des blocs illisibles non écrite (%1) : %2").arg(lastSave_.cause, mapName_);
    } else if (!everyByteRead && !mapRefusal_.isEmpty()) {
        mapLine = QStringLiteral("Carte des blocs illisibles non écrite (%1) : %2").arg(mapRefusal_, mapName_);
    }
    fromf.Close();
    tof.Close();
    watcher_.Ended(mapLine);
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
    try {
        if (!run.Start(sourceName, destinationName))
            return;
    } catch (...) {
        CloseBothQuietly();   // a copy that cannot begin closes what it opened
        throw;
    }

    // The map is shown as it changes from here to every end, the error box's included.
    watcher.MapBegun(g_rescueMap, StartByte, run.MapEnd());
    RescueFeedEnd mapEnds(watcher);
    watcher.Reading(g_readingNow);
    ToolLoopScope loop;
    const QScopedValueRollback<bool> copying(g_copying, true);   // for as long as the loop runs, however it is left
    bool stopped = false;
    try {
        if (run.HasWork()) {
            do {
                if (!run.Step()) {
                    stopped = true;
                    break;
                }
            } while (run.GoesOn());
        }
        watcher.Counters(fromf.Tell(), BytesWritten);
        if (stopped) {   // the program is ending: the map kept, both files closed
            run.SaveOnTheWayOut();
            return;
        }
        run.End();
    } catch (...) {
        // The counters keep the values the copy reached; the map is kept and both files are closed
        // before the error box, so a card can be pulled out once it shows.
        watcher.Counters(fromf.Tell(), BytesWritten);
        run.SaveOnTheWayOut();
        throw;
    }
}

bool ExtractBytesRunning() { return g_copying; }

const RescueMap* CurrentRescueMap() { return g_haveRescueMap ? &g_rescueMap : nullptr; }

std::int64_t RescueReadingNow() { return g_copying ? g_readingNow : -1; }

std::chrono::milliseconds& MapSaveInterval() { return g_mapSaveInterval; }

void SetSkipAhead(bool on) { g_skipAhead = on; }

bool SkipAheadOn() { return g_skipAhead; }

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
    g_rescueMap = RescueMap();
    g_haveRescueMap = false;
    g_readingNow = -1;
    g_skipAhead = false;
    g_mapSaveInterval = MapSaveClock::kInterval;
}

}  // namespace tessevo

namespace tessevo {

QString MapFileName(const QString& destination) { return destination + QStringLiteral(".map"); }

bool RescueRefused(const QString& source, const QString& destination)
{
    // Writing a file into itself would destroy the source as it is read.
    if (IsSameFile(source, destination)) {
        Dialogs().ShowMessage(QStringLiteral("La destination est le fichier source lui-même : %1").arg(destination));
        return true;
    }
    return RefusedAsEndless({source});
}

}  // namespace tessevo
