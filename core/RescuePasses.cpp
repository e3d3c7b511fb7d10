/*
 * Carries out the first pass's skip rule, finds what a resumed first pass still has to read, and
 * drives trimming, scraping and retries as a state machine. DoStep runs the current phase until
 * one read is made. Each phase looks up its next area in the map, reads and writes it through
 * ReadAndWrite, and lets Marked record the outcome, so the map is both the work list and the
 * result. Start must come before the first DoStep, because it counts the bytes still bad and picks
 * the phase.
 */
#include "core/RescuePasses.h"

#include <algorithm>

namespace tessevo {

namespace {

constexpr StatusSet kToTrim{AreaStatus::NotTried, AreaStatus::NotTrimmed};
constexpr StatusSet kRescued{AreaStatus::Rescued};

}  // namespace

// ---- Skipping ahead ----

SkipAhead::SkipAhead(std::int64_t rangeSize) : bound_(std::clamp(rangeSize / 1000, kLeastBound, kLargestBound)) {}

// For a 256 MiB range the bound is 268435 bytes, so failures in a row with 32 KiB blocks skip
// 32768, 65536, 131072, 262144 and then 268435 each time. The bound gives way to a larger block
// size.
std::int64_t SkipAhead::AfterFailure(std::int64_t blockSize)
{
    const std::int64_t skip = last_ == 0 ? blockSize : last_ * 2;
    last_ = std::min(skip, std::max(bound_, blockSize));
    return last_;
}

// ---- What a resumed first pass reads ----

std::optional<ByteStretch> NextToRead(const RescueMap& map, std::int64_t p, std::int64_t end)
{
    const std::int64_t from = map.FirstNotRescued(p, end);
    if (from >= end)
        return std::nullopt;
    // Example: in 0 .. 999 with 0 .. 99 and 300 .. 399 rescued, the first call gives position 100,
    // size 200; the next, from 300, gives position 400, size 600.
    const std::optional<MapArea> rescued = map.Find(kRescued, from, end);
    return ByteStretch{from, (rescued ? rescued->pos : end) - from};
}

std::vector<ByteStretch> StretchesToRead(const RescueMap& map, std::int64_t start, std::int64_t end)
{
    std::vector<ByteStretch> stretches;
    for (std::optional<ByteStretch> next = NextToRead(map, start, end); next; next = NextToRead(map, next->End(), end))
        stretches.push_back(*next);
    return stretches;
}

// ---- The passes that try the unreadable areas again ----

namespace {

RetrySettings Normalized(RetrySettings settings)
{
    // The sector size comes first because the next line divides by it. The run is then cut down to
    // whole sectors, at least one: with sectors of 512, a run of 1000 becomes 512.
    settings.sectorSize = std::max<std::int64_t>(settings.sectorSize, 1);
    settings.runSize = std::max(settings.runSize / settings.sectorSize, std::int64_t(1)) * settings.sectorSize;
    settings.retryPasses = std::max(settings.retryPasses, 0);
    settings.end = std::max(settings.end, settings.start);
    return settings;
}

}  // namespace

// The buffer is sized from the normalized settings, so settings_ has to stay declared before
// buffer_. The map and the medium are held by reference and must outlive this object.
RetryPasses::RetryPasses(RescueMap& map, RescueMedium& medium, const RetrySettings& settings)
    : map_(map), medium_(medium), settings_(Normalized(settings)), buffer_(std::size_t(settings_.runSize))
{
}

void RetryPasses::Start(const MapPosition& from)
{
    rescued_ = 0;
    writeError_ = 0;
    stillBad_ = map_.Total(kNotRescued, settings_.start, settings_.end);
    phase_ = Phase::Trimming;
    pass_ = 1;
    at_ = settings_.start;
    // A retry that was under way goes on at its pass and place, when nothing is left to trim or scrape.
    const bool onlyBad = !map_.Find(StatusSet{AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped},
                                    settings_.start, settings_.end);
    // With anything left to trim or scrape the saved retry place is ignored and the work begins at
    // the trimming, since the retries look for bad sectors only.
    if (from.phase == MapPhase::Retrying && onlyBad && from.pass >= 1) {
        phase_ = Phase::Retrying;
        pass_ = from.pass;
        at_ = std::clamp(from.pos, settings_.start, settings_.end);
    }
    lastRead_ = at_;
    clock_.Saved();
}

RetryPasses::Step RetryPasses::DoStep()
{
    // NothingHere means the phase moved on or changed the map without reading, so the loop goes
    // round again and a caller's step is not spent on it.
    for (;;) {
        Did did = Did::NothingHere;
        switch (phase_) {
        case Phase::Trimming: did = Trim(); break;
        case Phase::Scraping: did = Scrape(); break;
        case Phase::Retrying: did = Retry(); break;
        case Phase::Done: return Step::Done;
        }
        if (did == Did::Read)
            return Step::Going;
        if (did == Did::WriteFailed)
            return Step::WriteFailed;
    }
}

void RetryPasses::End()
{
    if (phase_ == Phase::Done)
        lastRead_ = settings_.end;
}

MapPosition RetryPasses::Position() const
{
    switch (phase_) {
    case Phase::Trimming: return {lastRead_, MapPhase::Trimming, 1};
    case Phase::Scraping: return {lastRead_, MapPhase::Scraping, 1};
    // The retries report at_, not lastRead_: it already lies past the sector just tried, so a
    // resumed pass does not read that sector again.
    case Phase::Retrying: return {at_, MapPhase::Retrying, pass_};
    case Phase::Done: break;
    }
    return {lastRead_, MapPhase::Finished, std::max(settings_.retryPasses, 1)};
}

bool RetryPasses::IsBad(std::int64_t pos) const
{
    return pos >= 0 && pos < map_.Extent() && map_.AreaAt(pos).status == AreaStatus::BadSector;
}

std::int64_t RetryPasses::ReadAndWrite(std::int64_t pos, std::int64_t size)
{
    const MediumRead read = medium_.Read(pos, buffer_.data(), size);
    if (read.error != 0 || read.bytes <= 0)
        return 0;   // a source that ends before the range does is unreadable there
    const std::int64_t got = std::min(read.bytes, size);
    // The write comes before any marking, so bytes the destination refused are not counted as
    // rescued.
    if (const int error = medium_.Write(pos - settings_.start, buffer_.data(), got)) {
        writeError_ = error;
        return -1;
    }
    return got;
}

RetryPasses::Did RetryPasses::Marked(std::int64_t pos, std::int64_t size, std::int64_t got)
{
    if (got < 0)
        return Did::WriteFailed;
    if (got > 0) {
        // After a short read only the bytes that came are marked; the rest keeps its status and is
        // found again later.
        map_.Set(pos, got, AreaStatus::Rescued);
        rescued_ += got;
        stillBad_ -= got;
        return Did::Read;
    }
    // A read of one sector that failed is a bad sector; a run that failed is a block not trimmed yet.
    const bool oneSector = SectorStart(pos) == SectorStart(pos + size - 1);
    map_.Set(pos, size, oneSector ? AreaStatus::BadSector : AreaStatus::NotTrimmed);
    return Did::Read;
}

RetryPasses::Did RetryPasses::Trim()
{
    const std::int64_t start = settings_.start, end = settings_.end;
    // at_ stays put while a stretch is being trimmed; progress comes from the map, where each read
    // changes a status. Example with 512-byte sectors, 0 .. 4095 not trimmed, sectors 1 and 6
    // unreadable: 0 is rescued, 512 turns bad, then from the end 3584 is rescued and 3072 turns
    // bad, which leaves 1024 .. 3071 to scrape.
    const std::optional<MapArea> first = map_.Find(kToTrim, at_, end);
    if (!first) {
        phase_ = Phase::Scraping;
        at_ = start;
        return Did::NothingHere;
    }
    // The stretch: the area and the neighbours after it that are also to trim.
    std::int64_t stretchEnd = first->End();
    for (std::optional<MapArea> next; stretchEnd < end && (next = map_.Find(kToTrim, stretchEnd, end)) &&
                                      next->pos == stretchEnd;)
        stretchEnd = next->End();

    const std::int64_t ss = settings_.sectorSize;
    if (!(first->pos > start && IsBad(first->pos - 1))) {
        // The leading edge, forwards.
        const std::int64_t pos = first->pos;
        const std::int64_t unit = first->status == AreaStatus::NotTried ? settings_.runSize : ss;
        const std::int64_t size = std::min(first->End(), SectorStart(pos) + unit) - pos;
        lastRead_ = pos;
        return Marked(pos, size, ReadAndWrite(pos, size));
    }
    if (!(stretchEnd < end && IsBad(stretchEnd))) {
        // The trailing edge, backwards.
        const MapArea last = map_.AreaAt(stretchEnd - 1);
        const std::int64_t unit = last.status == AreaStatus::NotTried ? settings_.runSize : ss;
        // The read starts on a sector boundary unless the area or the stretch begins later, and so
        // stays within one status.
        const std::int64_t pos = std::max({last.pos, first->pos, SectorStart(stretchEnd - 1) + ss - unit});
        const std::int64_t size = stretchEnd - pos;
        lastRead_ = pos;
        return Marked(pos, size, ReadAndWrite(pos, size));
    }
    // Both edges beside bad sectors: what lies between is for the scraping.
    map_.Set(first->pos, stretchEnd - first->pos, AreaStatus::NotScraped);
    at_ = stretchEnd;
    return Did::NothingHere;
}

RetryPasses::Did RetryPasses::Scrape()
{
    const std::optional<MapArea> area = map_.Find(StatusSet{AreaStatus::NotScraped}, at_, settings_.end);
    if (!area) {
        phase_ = settings_.retryPasses > 0 ? Phase::Retrying : Phase::Done;
        pass_ = 1;
        at_ = settings_.end;   // the first retry pass goes backwards
        return Did::NothingHere;
    }
    const std::int64_t pos = area->pos;
    const std::int64_t size = std::min(area->End(), SectorStart(pos) + settings_.sectorSize) - pos;
    lastRead_ = pos;
    const std::int64_t got = ReadAndWrite(pos, size);
    at_ = pos + (got > 0 ? got : size);
    return Marked(pos, size, got);   // a read of at most one sector: a failure marks it bad
}

RetryPasses::Did RetryPasses::Retry()
{
    if (pass_ > settings_.retryPasses) {
        phase_ = Phase::Done;
        return Did::NothingHere;
    }
    const std::int64_t start = settings_.start, end = settings_.end;
    const StatusSet bad{AreaStatus::BadSector};
    const std::optional<MapArea> area =
        Backwards() ? map_.Find(bad, start, at_, Direction::Backwards) : map_.Find(bad, at_, end);
    if (!area) {
        ++pass_;
        // Backwards() is asked after the pass number has changed, so this is the starting end of
        // the new pass: the range's end for odd passes, its start for even ones.
        at_ = Backwards() ? end : start;
        return Did::NothingHere;
    }
    std::int64_t pos = 0, size = 0;
    if (Backwards()) {
        // Takes the area's last sector: for bad bytes 1024 .. 2559 and sectors of 512, position
        // 2048 and size 512.
        pos = std::max(area->pos, SectorStart(area->End() - 1));
        size = area->End() - pos;
        at_ = pos;
    } else {
        pos = area->pos;
        size = std::min(area->End(), SectorStart(pos) + settings_.sectorSize) - pos;
        at_ = pos + size;
    }
    lastRead_ = pos;
    const std::int64_t got = ReadAndWrite(pos, size);
    // The map needs no change after a failure; at_ has already moved beyond the sector, so the
    // pass does not try it twice.
    return got == 0 ? Did::Read : Marked(pos, size, got);   // a sector that fails again stays bad
}

}  // namespace tessevo
