/*
 * Keeps the map as an ordered table from each area's first position to its status; an area's end
 * is not stored but is the next area's start, or the extent for the last. Set is the one way a
 * built map changes: it cuts areas at both ends of the range, drops what lies between and merges
 * again, with the totals kept in step. Find answers the range queries, and AreasIn, Total over a
 * range and FirstNotRescued build on it. The lookups rely on the entry at 0 that a non-empty map
 * has.
 */
#include "core/RescueMap.h"

#include <algorithm>
#include <limits>

namespace tessevo {

namespace {

// pos + size, held at the largest position where it would pass it.
std::int64_t EndOfRange(std::int64_t pos, std::int64_t size)
{
    std::int64_t end = 0;
    if (__builtin_add_overflow(pos, size, &end))
        return std::numeric_limits<std::int64_t>::max();
    return end;
}

}  // namespace

bool IsAreaStatus(char c)
{
    return std::any_of(std::begin(kAllStatuses), std::end(kAllStatuses),
                       [c](AreaStatus status) { return char(status) == c; });
}

int RescueMap::Index(AreaStatus status)
{
    switch (status) {
    case AreaStatus::NotTried: return 0;
    case AreaStatus::NotTrimmed: return 1;
    case AreaStatus::NotScraped: return 2;
    case AreaStatus::BadSector: return 3;
    case AreaStatus::Rescued: return 4;
    }
    return 0;
}

RescueMap::RescueMap(std::int64_t extent, AreaStatus status)
{
    if (extent <= 0)
        return;
    extent_ = extent;
    starts_.emplace(0, status);
    totals_[Index(status)] = extent;
}

std::int64_t RescueMap::EndOf(Starts::const_iterator at) const
{
    const auto next = std::next(at);
    return next == starts_.end() ? extent_ : next->first;
}

std::vector<MapArea> RescueMap::Areas() const
{
    std::vector<MapArea> areas;
    areas.reserve(starts_.size());
    for (auto at = starts_.begin(); at != starts_.end(); ++at)
        areas.push_back({at->first, EndOf(at) - at->first, at->second});
    return areas;
}

MapArea RescueMap::AreaAt(std::int64_t pos) const
{
    // The first start past pos, one step back: with starts 0, 100 and 300, pos 100 finds 300 and
    // steps back to 100. An empty map has no entry to step back to.
    const auto at = std::prev(starts_.upper_bound(pos));
    return {at->first, EndOf(at) - at->first, at->second};
}

std::int64_t RescueMap::Total(StatusSet statuses, std::int64_t from, std::int64_t to) const
{
    std::int64_t total = 0;
    for (const MapArea& area : AreasIn(statuses, from, to))
        total += area.size;
    return total;
}

RescueMap::Starts::iterator RescueMap::SplitAt(std::int64_t pos)
{
    auto at = std::prev(starts_.upper_bound(pos));
    if (at->first == pos)
        return at;
    return starts_.emplace_hint(std::next(at), pos, at->second);
}

void RescueMap::MergeWithPrevious(Starts::iterator at)
{
    if (at != starts_.begin() && std::prev(at)->second == at->second)
        starts_.erase(at);
}

void RescueMap::Set(std::int64_t pos, std::int64_t size, AreaStatus status)
{
    if (size <= 0)
        return;
    const std::int64_t from = std::max<std::int64_t>(pos, 0);
    // The end comes from the unclipped pos: pos -10 with size 30 gives 0 .. 20, not 0 .. 30.
    const std::int64_t to = std::min(EndOfRange(pos, size), extent_);
    if (from >= to)
        return;

    const auto first = SplitAt(from);
    // An entry at the extent itself would be an empty area, so none is made there.
    if (to < extent_)
        SplitAt(to);
    // The old sizes leave the totals before the erase, as EndOf needs the next entry in place.
    auto past = first;
    for (; past != starts_.end() && past->first < to; ++past)
        totals_[Index(past->second)] -= EndOf(past) - past->first;
    starts_.erase(std::next(first), past);
    first->second = status;
    totals_[Index(status)] += to - from;

    // The area behind goes first, because MergeWithPrevious may erase first itself. With '?' at 0,
    // '+' at 100 and '?' at 200, setting 100 .. 199 to '?' erases the entries at 200 and 100 and
    // leaves one area.
    if (past != starts_.end() && past->second == status)
        starts_.erase(past);
    MergeWithPrevious(first);
}

std::optional<MapArea> RescueMap::Find(StatusSet statuses, std::int64_t from, std::int64_t to,
                                       Direction direction) const
{
    from = std::max<std::int64_t>(from, 0);
    // An empty map ends here too, before a lookup steps back from its first entry.
    to = std::min(to, extent_);
    if (from >= to)
        return std::nullopt;
    auto cut = [from, to](std::int64_t pos, std::int64_t end, AreaStatus status) {
        const std::int64_t start = std::max(pos, from);
        return MapArea{start, std::min(end, to) - start, status};
    };
    if (direction == Direction::Forwards) {
        for (auto at = std::prev(starts_.upper_bound(from)); at != starts_.end() && at->first < to; ++at) {
            if (statuses.Has(at->second))
                return cut(at->first, EndOf(at), at->second);
        }
        return std::nullopt;
    }
    // Looks up to - 1, the last position inside, since an area may start at to. The walk stops at
    // the area holding from, at the latest the one at 0.
    for (auto at = std::prev(starts_.upper_bound(to - 1));; --at) {
        if (statuses.Has(at->second))
            return cut(at->first, EndOf(at), at->second);
        if (at->first <= from)
            return std::nullopt;
    }
}

std::vector<MapArea> RescueMap::AreasIn(StatusSet statuses, std::int64_t from, std::int64_t to,
                                        Direction direction) const
{
    std::vector<MapArea> areas;
    for (;;) {
        const std::optional<MapArea> area = Find(statuses, from, to, direction);
        if (!area)
            return areas;
        areas.push_back(*area);
        if (direction == Direction::Forwards)
            from = area->End();
        else
            to = area->pos;
    }
}

std::int64_t RescueMap::FirstNotRescued(std::int64_t p, std::int64_t end) const
{
    p = std::max<std::int64_t>(p, 0);
    if (p >= end)
        return end;
    // Find clips to the map, so end may lie past it: with 100 bytes all rescued and p 20, an end
    // of 150 gives 100 and an end of 80 gives 80.
    if (const std::optional<MapArea> area = Find(kNotRescued, p, end))
        return area->pos;
    // Positions past the map's end are not rescued.
    return std::min(std::max(p, extent_), end);
}

}  // namespace tessevo
