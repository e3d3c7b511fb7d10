#pragma once
// The passes of a rescue over its map (core/RescueMap.h), widget-free: the rule of the first pass that
// skips ahead over a bad zone, what a resumed first pass reads, when the map is due on disk, and the
// passes that try the unreadable areas again (trimming, scraping, retries), as steps of one loop that a
// window calls: Start, Step until it says done, End.
//
// The passes reach the source and the destination only through RescueMedium, so a test puts a fake
// damaged medium behind them and the program its range copier. Source positions are 64-bit; the
// destination's byte 0 is the range's first position.

#include "core/AlignedBuffer.h"
#include "core/RescueMap.h"
#include "core/RescueMapFile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessevo {

// ---- The medium ----
struct MediumRead {
    std::int64_t bytes = 0;   // bytes read (fewer than asked only where the source ends)
    int error = 0;            // 0, or the errno of a read that failed (nothing of it counts)
};
class RescueMedium {
public:
    virtual ~RescueMedium() = default;
    // Reads size bytes of the source at source position pos into buffer.
    virtual MediumRead Read(std::int64_t pos, char* buffer, std::int64_t size) = 0;
    // Writes size bytes at offset of the destination: 0, or the errno.
    virtual int Write(std::int64_t offset, const char* buffer, std::int64_t size) = 0;
    // Puts the destination's written bytes on the medium (fdatasync): 0, or the errno.
    virtual int Flush() = 0;
};

// ---- Skipping ahead over a bad zone (the first pass) ----
// After an unreadable block the first pass leaves the next bytes untried (not tried in the map, for the
// retry) and reads on beyond them: as many bytes as the block after the first failure, twice as many
// after each further failure in a row, and back to the block size after a good read. The skip never
// passes the bound: a thousandth of the range, at least 64 KiB and at most 64 MiB (never below the
// block itself): in a range of 256 MiB read in blocks of 32 KiB a bad zone of 4 MiB costs 16 failed
// reads instead of 128, and the data beyond it are saved before the zone is worked on.
class SkipAhead {
public:
    static constexpr std::int64_t kLeastBound = std::int64_t(64) << 10;
    static constexpr std::int64_t kLargestBound = std::int64_t(64) << 20;

    explicit SkipAhead(std::int64_t rangeSize);
    std::int64_t Bound() const { return bound_; }
    // A block of blockSize bytes could not be read: the bytes after it to leave untried.
    std::int64_t AfterFailure(std::int64_t blockSize);
    // A block was read: the next failure skips its block size again.
    void AfterGoodRead() { last_ = 0; }

private:
    std::int64_t bound_;
    std::int64_t last_ = 0;   // the last skip of the failures in a row; 0 after a good read
};

// ---- What a resumed first pass reads ----
// A stretch of positions that are not rescued (of any status but rescued, neighbours of different
// statuses taken together), inside the range looked in.
struct ByteStretch {
    std::int64_t pos = 0;
    std::int64_t size = 0;
    std::int64_t End() const { return pos + size; }
    bool operator==(const ByteStretch&) const = default;
};
// The next stretch a first pass going on from a map reads at or after p, inside p .. end - 1; nothing
// when the rest is rescued. Positions past the map's end are not rescued.
std::optional<ByteStretch> NextToRead(const RescueMap& map, std::int64_t p, std::int64_t end);
// Every such stretch of the range, in order.
std::vector<ByteStretch> StretchesToRead(const RescueMap& map, std::int64_t start, std::int64_t end);

// ---- When the map is due on disk ----
// While a pass runs the map is saved at most every kInterval; at every end (done, an error, a stop) it
// is saved whatever the clock says.
class MapSaveClock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{5000};

    explicit MapSaveClock(Clock::time_point now = Clock::now(), Clock::duration interval = kInterval)
        : last_(now), interval_(interval)
    {
    }
    bool Due(Clock::time_point now = Clock::now()) const { return now - last_ >= interval_; }
    void Saved(Clock::time_point now = Clock::now()) { last_ = now; }

private:
    Clock::time_point last_;
    Clock::duration interval_;
};

// ---- The passes that try the unreadable areas again ----
struct RetrySettings {
    std::int64_t start = 0;          // the range of source positions start .. end - 1
    std::int64_t end = 0;
    std::int64_t sectorSize = 512;   // the source's logical sector: reads are cut at its multiples
    int retryPasses = 1;             // passes over the bad sectors after the scraping
    // What one read takes at most in an area not tried yet (a multiple of the sector size).
    std::int64_t runSize = std::int64_t(64) << 10;
};

// Works on every area of the range the map does not mark rescued, one read a step, in this order:
// 1. trimming: each stretch not tried or not trimmed is read from its leading edge forwards until a
//    sector fails, then from its trailing edge backwards until one fails; an edge beside a bad sector
//    counts as trimmed; what lies between is then not scraped. Where the map says not tried, a step
//    reads a run (runSize) at once, and a run that fails is not trimmed, then trimmed sector by sector.
// 2. scraping: every sector not scraped, forwards;
// 3. retryPasses passes over the bad sectors, the first backwards, then alternating.
// Every read that works is written at its offset into the destination and marked rescued; a sector
// that fails keeps what the destination holds there (its filler) and is marked bad. The map is true
// after every step, so a stop between two steps keeps it, and a retry started again from the map and
// its position line goes on where this one stopped without reading a sector again.
class RetryPasses {
public:
    enum class Step { Going, Done, WriteFailed };

    RetryPasses(RescueMap& map, RescueMedium& medium, const RetrySettings& settings);

    // Begins at the trimming, or, when `from` says the retries were under way, at that pass and place.
    void Start(const MapPosition& from = {});
    // One read (a sector, or a run of a not-tried area) and its write. Done when nothing is left to do;
    // WriteFailed when the destination refused the bytes (WriteError() says why; the map does not count
    // them): the loop ends there.
    Step DoStep();
    // Marks the map's position line finished when every pass is done.
    void End();

    // ---- What the window shows and the map's position line ----
    MapPosition Position() const;
    std::int64_t RescuedBytes() const { return rescued_; }      // rescued by these passes
    std::int64_t StillBadBytes() const { return stillBad_; }    // of the range, not rescued now
    int WriteError() const { return writeError_; }
    // Whether the map is due on disk (MapSaveClock's rule); Saved() after the caller saved it.
    bool SaveDue(MapSaveClock::Clock::time_point now = MapSaveClock::Clock::now()) const { return clock_.Due(now); }
    void Saved(MapSaveClock::Clock::time_point now = MapSaveClock::Clock::now()) { clock_.Saved(now); }

private:
    enum class Phase { Trimming, Scraping, Retrying, Done };
    enum class Did { Read, NothingHere, WriteFailed };   // NothingHere: the phase moved on without a read
    // Reads pos .. pos + size - 1 and writes what came; the bytes read (0 for a failure), or -1 when the
    // write failed.
    std::int64_t ReadAndWrite(std::int64_t pos, std::int64_t size);
    // Marks what a read of pos .. pos + size - 1 that gave `got` bytes found.
    Did Marked(std::int64_t pos, std::int64_t size, std::int64_t got);
    Did Trim();
    Did Scrape();
    Did Retry();
    std::int64_t SectorStart(std::int64_t pos) const { return pos - pos % settings_.sectorSize; }
    bool IsBad(std::int64_t pos) const;
    bool Backwards() const { return pass_ % 2 == 1; }

    RescueMap& map_;
    RescueMedium& medium_;
    RetrySettings settings_;
    AlignedBuffer buffer_;
    MapSaveClock clock_;
    Phase phase_ = Phase::Trimming;
    int pass_ = 1;                 // the retry pass under way, from 1
    std::int64_t at_ = 0;          // where the phase goes on: the next position (the end, going backwards)
    std::int64_t lastRead_ = 0;    // the position of the position line
    std::int64_t rescued_ = 0;
    std::int64_t stillBad_ = 0;
    int writeError_ = 0;
};

}  // namespace tessevo
