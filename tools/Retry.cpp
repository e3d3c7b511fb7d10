#include "tools/Retry.h"

#include "core/AlignedBuffer.h"
#include "core/DialogServices.h"
#include "core/FileHandle.h"
#include "core/FileRescueMedium.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "core/RescueMap.h"
#include "core/RescueMapFile.h"
#include "core/RescuePasses.h"
#include "platform/LoopPacer.h"
#include "platform/ToolLoop.h"
#include "tools/CopyLoop.h"
#include "tools/Extract.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tessevo {

namespace {

bool g_retrying = false;

class NoWatcher : public RetryWatcher {
public:
    void Started(std::int64_t) override {}
    void Counters(std::int64_t, std::int64_t, std::int64_t) override {}
    bool StopWanted() override { return false; }
    void Ended(const QString&) override {}
    void MapBegun(const RescueMap&, std::int64_t, std::int64_t) override {}
    void Reading(std::int64_t) override {}
    void MapEnded() override {}
};

NoWatcher g_noWatcher;
RetryWatcher* g_watcher = &g_noWatcher;

constexpr StatusSet kRescuedOnly{AreaStatus::Rescued};

// The one place where an errno of the medium (a refused write, a failed flush) becomes the I/O error.
[[noreturn]] void RaiseMediumError(int hostError) { throw IoError(HostErrorCode(hostError)); }

// One retry: a start that finds the map fitting and opens both files, one read a step, an end that saves
// (or removes) the map and closes both files.
class RetryRun {
public:
    RetryRun(RetryWatcher& watcher, const QString& sourceName, const QString& destinationName)
        : watcher_(watcher), sourceName_(sourceName), destinationName_(destinationName),
          mapName_(MapFileName(destinationName))
    {
    }

    // False when the retry ended here, its message shown; a failed open raises.
    bool Start(int retryPasses);
    // Reads until the passes are done, the watcher wants a stop or the program ends. Raises IoError
    // for a destination that refused a write, once the map is saved.
    void Loop();
    // Saves or removes the map, closes both files and says what became of the map.
    void End();

    // The map the passes work on (its source positions RangeStart() .. RangeEnd() - 1 are the range);
    // alive as long as the run.
    const RescueMap& Map() const { return content_.map; }
    std::int64_t RangeStart() const { return start_; }
    std::int64_t RangeEnd() const { return end_; }
    // The position the passes read last (or read next, where a step found nothing to read).
    std::int64_t ReadingNow() const { return passes_->Position().pos; }

private:
    void ShowCounters() { watcher_.Counters(passes_->Position().pos, passes_->RescuedBytes(), passes_->StillBadBytes()); }
    // The map on disk as the passes leave it now; false (the message shown) when it could not be saved.
    bool SaveMap();
    // Writes filler where the destination ends before the range does: every byte not read holds it.
    void FillToTheEnd(std::int64_t destinationSize);
    // Refuses a retry with a plain message naming the map.
    bool Refuse(const QString& why);

    RetryWatcher& watcher_;
    QString sourceName_;
    QString destinationName_;
    QString mapName_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    MapContent content_;
    FileHandle source_;
    FileHandle destination_;
    std::unique_ptr<FileRescueMedium> medium_;
    std::unique_ptr<RetryPasses> passes_;
    LoopPacer pacer_;
    bool mapFailed_ = false;
};

bool RetryRun::Refuse(const QString& why)
{
    if (source_.IsOpen())
        source_.CloseQuiet();
    TakeIoStatus();
    Dialogs().ShowMessage(QStringLiteral("Relecture impossible, carte %1 : %2").arg(mapName_, why));
    return false;
}

bool RetryRun::Start(int retryPasses)
{
    if (RescueRefused(sourceName_, destinationName_))
        return false;

    // The map first: without one that fits, nothing is opened.
    MapReadError error;
    if (!ReadMapFile(mapName_, content_, error)) {
        const bool missing = error.fault == MapFault::Unreadable && error.hostError == ENOENT;
        return Refuse(missing ? QStringLiteral("aucune carte (faites d'abord Extract!)") : error.Text());
    }

    source_.Bind(sourceName_);
    source_.OpenReadOnly();   // the medium being rescued is never written to
    const std::int64_t size = source_.Size();
    start_ = StartByte;
    end_ = std::min(EndByte == 0 ? size : EndByte, size);
    if (start_ < 0 || end_ <= start_)
        return Refuse(QStringLiteral("la plage %1 .. %2 ne tient pas dans la source").arg(DecimalText64(StartByte),
                                                                                        DecimalText64(EndByte)));
    const MapFit fit = FitOfMap(content_.map, start_, end_, size);
    if (fit != MapFit::Fits)
        return Refuse(MapFitText(fit));

    destination_.Bind(destinationName_);
    destination_.OpenExisting();   // written in place, never re-created
    const std::int64_t destinationSize = destination_.Size();
    // Bytes the map counts as rescued must be in the destination.
    const std::optional<MapArea> lastRescued = content_.map.Find(kRescuedOnly, start_, end_, Direction::Backwards);
    if (lastRescued && lastRescued->End() - start_ > destinationSize) {
        destination_.CloseQuiet();
        TakeIoStatus();
        return Refuse(QStringLiteral("la destination %1 est plus courte que ce que la carte dit récupéré")
                          .arg(destinationName_));
    }
    FillToTheEnd(destinationSize);

    medium_ = std::make_unique<FileRescueMedium>(source_, destination_);
    RetrySettings settings;
    settings.start = start_;
    settings.end = end_;
    settings.sectorSize = medium_->SectorSize();
    settings.retryPasses = std::clamp(retryPasses, 0, kMostRetryPasses);
    passes_ = std::make_unique<RetryPasses>(content_.map, *medium_, settings);
    passes_->Start(content_.position);
    watcher_.Started(passes_->StillBadBytes());
    ShowCounters();
    return true;
}

void RetryRun::FillToTheEnd(std::int64_t destinationSize)
{
    const std::int64_t length = end_ - start_;
    if (destinationSize >= length)
        return;
    AlignedBuffer filler{std::size_t(kExtractBufferSize)};
    std::memset(filler.data(), kFillByte, filler.size());
    for (std::int64_t at = destinationSize; at < length;) {
        const std::int64_t count = std::min<std::int64_t>(length - at, kExtractBufferSize);
        destination_.Seek(at);
        destination_.Write(filler.data(), count);
        at += count;
    }
}

bool RetryRun::SaveMap()
{
    content_.position = passes_->Position();
    const MapSaveResult saved = SaveRescueMap({sourceName_, destinationName_, mapName_, start_, end_, {}}, content_,
                                              [this] { return medium_->Flush(); });
    passes_->Saved();
    if (saved.Saved())
        return true;
    mapFailed_ = true;
    Dialogs().ShowMessage(QStringLiteral("Carte %1 non enregistrée : %2").arg(mapName_, saved.cause));
    return false;
}

void RetryRun::Loop()
{
    for (;;) {
        pacer_.LetEventsRun();
        if (ToolLoopStopRequested() || watcher_.StopWanted())
            return;
        const RetryPasses::Step step = passes_->DoStep();
        if (step == RetryPasses::Step::Done)
            return;
        watcher_.Reading(ReadingNow());
        if (step == RetryPasses::Step::WriteFailed) {
            // The map does not count the refused bytes.
            ShowCounters();
            SaveMap();
            RaiseMediumError(passes_->WriteError());
        }
        if (pacer_.CountersDue())
            ShowCounters();
        if (passes_->SaveDue() && !SaveMap())
            return;
    }
}

void RetryRun::End()
{
    passes_->End();
    ShowCounters();
    QString line = QStringLiteral("Carte non enregistrée : %1").arg(mapName_);
    if (!mapFailed_) {
        if (passes_->StillBadBytes() == 0) {
            // Every byte is read: the destination's bytes on the medium first, then the map goes.
            if (const int flushError = medium_->Flush())
                RaiseMediumError(flushError);
            const int removed = RemoveMapFile(mapName_);
            line = removed == 0 || removed == ENOENT
                ? QString()
                : QStringLiteral("Carte non supprimée (erreur %1) : %2").arg(DecimalText(HostErrorCode(removed)), mapName_);
        } else if (SaveMap()) {
            line = QStringLiteral("Carte des blocs illisibles : %1").arg(mapName_);
        }
    }
    medium_.reset();
    source_.Close();
    destination_.Close();
    watcher_.Ended(line);
}

}  // namespace

void RetryBytes(const QString& sourceName, const QString& destinationName, int retryPasses)
{
    if (ToolLoopRunning())
        return;
    RetryWatcher& watcher = *g_watcher;
    RetryRun run(watcher, sourceName, destinationName);
    if (!run.Start(retryPasses))
        return;
    // The map is shown as it changes from here to every end, the error box's included; it goes with run.
    watcher.MapBegun(run.Map(), run.RangeStart(), run.RangeEnd());
    RescueFeedEnd mapEnds(watcher);
    watcher.Reading(run.ReadingNow());
    ToolLoopScope loop;
    const QScopedValueRollback<bool> retrying(g_retrying, true);   // for as long as the loop runs, however it is left
    run.Loop();
    run.End();
}

bool RetryBytesRunning() { return g_retrying; }

void SetRetryWatcher(RetryWatcher* watcher) { g_watcher = watcher ? watcher : &g_noWatcher; }

void UnsetRetryWatcher(RetryWatcher* watcher)
{
    if (g_watcher == watcher)
        g_watcher = &g_noWatcher;
}

}  // namespace tessevo
