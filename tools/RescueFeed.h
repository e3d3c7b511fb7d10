#pragma once
// What a running rescue (the first pass of "Extract!", or "Retry!") tells a window that draws its map as
// it goes. The rescue calls, in this order:
// - MapBegun once it has begun: its map, of which source positions from .. to - 1 are the range. The
//   map stays alive, and only the rescue changes it, until MapEnded();
// - Reading at every block or sector with the position it reads now (-1: none); called at every read,
//   so it must cost no more than a store;
// - MapEnded at every end of a begun rescue: done, stopped (a window or the main window closed), or a
//   failure, before its error box shows and before its map goes.

#include "core/RescueMap.h"

#include <cstdint>

namespace tessevo {

class RescueFeed {
public:
    virtual ~RescueFeed() = default;
    virtual void MapBegun(const RescueMap& map, std::int64_t from, std::int64_t to) = 0;
    virtual void Reading(std::int64_t position) = 0;
    virtual void MapEnded() = 0;
};

// Calls MapEnded() when it goes, however the scope that began the rescue is left.
class RescueFeedEnd {
public:
    explicit RescueFeedEnd(RescueFeed& feed) : feed_(feed) {}
    ~RescueFeedEnd() { feed_.MapEnded(); }
    RescueFeedEnd(const RescueFeedEnd&) = delete;
    RescueFeedEnd& operator=(const RescueFeedEnd&) = delete;

private:
    RescueFeed& feed_;
};

}  // namespace tessevo
