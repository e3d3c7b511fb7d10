#pragma once
// "Retry!" of the Extract window: the areas of a rescue that the destination's map (MapFileName) does not
// mark rescued are read again, in the source's logical sector size, by the passes of core/RescuePasses.h:
// trimming, scraping, then a number of retry passes over the sectors still bad. Every sector that reads
// is written in place into the existing destination at its offset; what stays unreadable keeps its "0"
// filler. The map is saved as the first pass saves it: at most every 5 seconds and at every end, the
// destination flushed first; a retry that leaves nothing bad removes it.
//
// Errors: a failed file operation (opening, writing the destination, closing) raises IoError once the
// map is saved; a missing map, a map that does not fit the source and the range, a map that cannot be
// saved are shown in a plain message box. Nothing is read before the map is found fitting. The retry's
// two files are its own and are closed however it ends.

#include "tools/RescueFeed.h"

#include <QString>

#include <cstdint>

namespace tessevo {

constexpr int kDefaultRetryPasses = 1;
constexpr int kMostRetryPasses = 99;

// ---- What the retry tells the Extract window ----
// Its map as the retry goes (tools/RescueFeed.h): begun once the map is found fitting and both files
// are open, with the retry's own map and the range; ended at every end of the retry, before that map goes.
class RetryWatcher : public RescueFeed {
public:
    virtual ~RetryWatcher() = default;
    // The bytes of the range the map does not mark rescued, when the retry starts.
    virtual void Started(std::int64_t bytesToRead) = 0;
    // The source position being read, the bytes rescued so far and those not rescued now; paced, and at
    // the end.
    virtual void Counters(std::int64_t position, std::int64_t rescued, std::int64_t stillBad) = 0;
    // Whether the person wants the retry to stop (the window was closed); asked between two reads.
    virtual bool StopWanted() = 0;
    // The retry ended (done or stopped); line says what became of the map.
    virtual void Ended(const QString& line) = 0;
};

// The watcher every retry reports to (the Extract window installs itself); nullptr: nothing is shown.
// Unset takes it away only when it is the one installed.
void SetRetryWatcher(RetryWatcher* watcher);
void UnsetRetryWatcher(RetryWatcher* watcher);

// The retry of the stored range StartByte .. EndByte (0: the source's end) of sourceName, whose first pass
// went into destinationName, with retryPasses passes over the bad sectors after the scraping (0 ..
// kMostRetryPasses). Returns at once when another tool loop is running. Stops between two reads when the
// watcher wants it or the program is ending, keeping the map.
void RetryBytes(const QString& sourceName, const QString& destinationName, int retryPasses);

// Whether RetryBytes is reading now.
bool RetryBytesRunning();

}  // namespace tessevo
