#pragma once
// The state of a rescue: which source positions are rescued, which failed and how, which are not tried
// yet. The map is a list of areas (position, size, status) that covers the source positions 0 ..
// Extent() without a gap; areas are half-open and kept merged (no two neighbours share a status, none
// is empty). The statuses are those of GNU ddrescue's mapfile, so one map serves both programs.
//
// No I/O here: the text of a map and its file are in core/RescueMapFile.h.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace tessevo {

// ---- What an area holds ----
enum class AreaStatus : char {
    NotTried = '?',     // not read yet
    NotTrimmed = '*',   // a block whose read failed as a whole; none of its sectors read one by one
    NotScraped = '/',   // the inside of a failed block that trimming left; its sectors not read one by one
    BadSector = '-',    // sectors read one by one that failed
    Rescued = '+',      // read, and written into the destination
};
constexpr AreaStatus kAllStatuses[] = {AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped,
                                       AreaStatus::BadSector, AreaStatus::Rescued};

// Whether c is the character of a status in a map's text.
bool IsAreaStatus(char c);

// A few statuses, for the queries below.
class StatusSet {
public:
    constexpr StatusSet() = default;
    constexpr StatusSet(std::initializer_list<AreaStatus> statuses)
    {
        for (AreaStatus status : statuses)
            bits_ |= Bit(status);
    }
    constexpr bool Has(AreaStatus status) const { return (bits_ & Bit(status)) != 0; }

private:
    static constexpr unsigned Bit(AreaStatus status)
    {
        switch (status) {
        case AreaStatus::NotTried: return 1;
        case AreaStatus::NotTrimmed: return 2;
        case AreaStatus::NotScraped: return 4;
        case AreaStatus::BadSector: return 8;
        case AreaStatus::Rescued: return 16;
        }
        return 0;
    }
    unsigned bits_ = 0;
};

// Every status but rescued: what a resume or a retry still has to read.
constexpr StatusSet kNotRescued{AreaStatus::NotTried, AreaStatus::NotTrimmed, AreaStatus::NotScraped,
                                AreaStatus::BadSector};

// One area: the source positions pos .. pos + size - 1.
struct MapArea {
    std::int64_t pos = 0;
    std::int64_t size = 0;
    AreaStatus status = AreaStatus::NotTried;
    std::int64_t End() const { return pos + size; }
    bool operator==(const MapArea&) const = default;
};

enum class Direction { Forwards, Backwards };

// ---- The map ----
class RescueMap {
public:
    RescueMap() = default;   // covers nothing
    // One area 0 .. extent - 1 of that status (nothing for an extent of 0 or less).
    explicit RescueMap(std::int64_t extent, AreaStatus status = AreaStatus::NotTried);

    // ---- What it holds ----
    std::int64_t Extent() const { return extent_; }
    bool Empty() const { return extent_ == 0; }
    // Every area, in order from position 0.
    std::vector<MapArea> Areas() const;
    int AreaCount() const { return int(starts_.size()); }
    // The whole area that holds pos; pos must lie in 0 .. Extent() - 1.
    MapArea AreaAt(std::int64_t pos) const;
    // The bytes of the map with that status, kept as the map changes (no walk over the areas).
    std::int64_t Total(AreaStatus status) const { return totals_[Index(status)]; }
    // The bytes of the statuses in the set inside from .. to - 1.
    std::int64_t Total(StatusSet statuses, std::int64_t from, std::int64_t to) const;

    // ---- Changes ----
    // Gives pos .. pos + size - 1 that status, splitting the areas it cuts and merging it with
    // neighbours of the same status. The part of the range outside 0 .. Extent() - 1 is ignored; a size
    // of 0 or less changes nothing.
    void Set(std::int64_t pos, std::int64_t size, AreaStatus status);

    // ---- Finding (from .. to - 1 is the range looked in; it is clipped to the map) ----
    // The area of a status in the set nearest the range's start (Forwards) or its end (Backwards), cut
    // to the range; nothing when the range holds none.
    std::optional<MapArea> Find(StatusSet statuses, std::int64_t from, std::int64_t to,
                                Direction direction = Direction::Forwards) const;
    // Every area of a status in the set inside the range, cut to it, in the order of the direction.
    std::vector<MapArea> AreasIn(StatusSet statuses, std::int64_t from, std::int64_t to,
                                 Direction direction = Direction::Forwards) const;
    // The first position at or after p and before end that is not rescued; end when there is none.
    std::int64_t FirstNotRescued(std::int64_t p, std::int64_t end) const;

    bool operator==(const RescueMap& other) const
    {
        return extent_ == other.extent_ && starts_ == other.starts_;
    }

private:
    using Starts = std::map<std::int64_t, AreaStatus>;   // each area's first position and status
    static int Index(AreaStatus status);
    // Makes pos the start of an area (0 < pos < extent); returns its entry.
    Starts::iterator SplitAt(std::int64_t pos);
    std::int64_t EndOf(Starts::const_iterator at) const;
    // Removes the entry at `at` when the area before it has the same status.
    void MergeWithPrevious(Starts::iterator at);

    Starts starts_;
    std::int64_t extent_ = 0;
    std::int64_t totals_[5] = {};
};

}  // namespace tessevo
