#pragma once
// Byte-range extraction: copy the bytes StartByte .. EndByte - 1 of a file into a new file, writing a
// run of "0" characters (0x30) in place of every block that cannot be read. Positions, sizes and counts
// are 64-bit: a whole card or disk image of any size is copied with every readable byte at its offset.
//
// The copy is a rescue: its map, in GNU ddrescue's mapfile format, is kept beside a destination that is a
// plain file (its name with ".map" appended) while it copies, replaced atomically at most every 5
// seconds and at every end, so a rescue cut at any moment leaves a true map. A copy that ends with every
// byte of the range read removes it. "Extract!" onto a destination with the map of a cut rescue of the
// same source and range asks whether to go on from it: then only the positions the map says were never
// tried are read, and written in place.

#include "core/FileHandle.h"
#include "core/RescueMap.h"
#include "tools/RescueFeed.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace tessevo {

// ---- The stored range and the copy's state (alive for the whole run) ----
struct ExtractState {
    std::int64_t StartByte = 0;      // first byte to copy
    std::int64_t EndByte = 0;        // the copy stops before this byte; 0 = the end of the file
    std::int64_t BytesWritten = 0;   // bytes written by the running (or last) copy
    FileHandle fromf;                // the source
    FileHandle tof;                  // the destination

    // Back to the state of a fresh start: range 0 .. 0, nothing written, both handles closed (a failing
    // close is not reported) and bound to no name, no rescue's map, skip ahead off.
    void Reset();
};
extern ExtractState Extraction;

// The names the program uses for them.
extern std::int64_t& StartByte;
extern std::int64_t& EndByte;
extern std::int64_t& BytesWritten;
extern FileHandle& fromf;
extern FileHandle& tof;

constexpr std::int32_t kExtractBufferSize = 65536;
constexpr char kFillByte = '0';

// The "Extract bytes" command: asks for the source, the range and the destination, stores the range
// and shows the Extract window. A dialog that is not confirmed ends it silently; a number that cannot
// be read as a position (ParsePosition) ends it through the error box.
void ExtractCommand();

// The copy. Shows its counters in the Extract window; raises IoError when a file operation fails (what
// was written stays written, the map is saved as it stands and both files are closed before). Failures it
// checks itself are shown as a plain message and end the copy with both files closed. The source is
// only read: it is opened read-only, and a block device is read around the system's cache where it
// allows it. A character device or a fifo is refused before anything is opened. Returns at once when
// another tool loop is running.
void ExtractBytes(const QString& sourceName, const QString& destinationName);

// Whether ExtractBytes is copying now (its files then belong to the running copy).
bool ExtractBytesRunning();

// ---- The rescue's map, for a window that shows it ----
// The map of the running copy, or of the last one since the program started (nullptr before the first):
// source positions 0 .. Extent() - 1, the range StartByte .. EndByte - 1 (cut at the source's end) in
// it. It changes during a copy only between two passes of pending events, so a window reads it at
// its repaint; it stays valid for the whole run of the program. Read only.
const RescueMap* CurrentRescueMap();
// The source position the running copy reads now (the start of its block or run), or -1 when no copy
// runs (ExtractBytesRunning()).
std::int64_t RescueReadingNow();

// The time between two saves of the map while a copy runs: MapSaveClock::kInterval (5 s). A test that
// cuts a rescue at many moments shortens it. Read when a copy starts.
std::chrono::milliseconds& MapSaveInterval();

// ---- Skip ahead (the Extract window's "Skip ahead" item) ----
// Off by default. When on, after an unreadable block a copy leaves the bytes after it untried (filled
// with "0", counted as filled, not tried in the map), doubling the skip after each further failure in a
// row (see SkipAhead in core/RescuePasses.h) and back to the block size after a good read. Read when a
// copy starts.
void SetSkipAhead(bool on);
bool SkipAheadOn();

// ---- What the command and the copy tell the Extract window ----
// Its map as the copy goes (tools/RescueFeed.h): begun once the copy has begun, with CurrentRescueMap()
// and the range StartByte .. the range's end cut at the source's end, ended at every end of the copy.
class ExtractWatcher : public RescueFeed {
public:
    virtual ~ExtractWatcher() = default;
    virtual void ShowWindow() = 0;   // the command's last step
    virtual void Started(std::int64_t bytesToRead) = 0;
    // An unreadable block: the source position reported after the failed read, the bytes filled so far.
    virtual void BlockUnreadable(std::int64_t errorOffset, std::int64_t bytesFilled) = 0;
    // The source's position and BytesWritten, when they are due on screen (paced) and at the end.
    virtual void Counters(std::int64_t position, std::int64_t bytesWritten) = 0;
    // The copy ended normally; mapLine says where the map of its unreadable blocks went (or is empty).
    virtual void Ended(const QString& mapLine) = 0;
};

// The watcher the command and every copy report to (the Extract window installs itself); nullptr:
// nothing is shown. Unset takes it away only when it is the one installed.
void SetExtractWatcher(ExtractWatcher* watcher);
void UnsetExtractWatcher(ExtractWatcher* watcher);

// ---- Before a rescue opens anything ----
// Whether a rescue of source into destination is refused before anything is opened, its box shown: a
// destination that is the source itself (written as it is read), or a source that never ends.
bool RescueRefused(const QString& source, const QString& destination);

// ---- The map's name ----
// The name of the map kept beside a destination.
QString MapFileName(const QString& destination);

}  // namespace tessevo
