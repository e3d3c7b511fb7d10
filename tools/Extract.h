#pragma once
// Byte-range extraction: copy the bytes StartByte .. EndByte - 1 of a file into a new file, writing a
// run of "0" characters (0x30) in place of every block that cannot be read. Positions, sizes and counts
// are 64-bit: a whole card or disk image of any size is copied with every readable byte at its offset.
// After a copy that met unreadable blocks, a map of them in GNU ddrescue's mapfile format is written
// beside the destination (its name with ".map" appended).

#include "core/FileHandle.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tessevo {

// ---- The stored range and the copy's state (alive for the whole run) ----
struct ExtractState {
    std::int64_t StartByte = 0;      // first byte to copy
    std::int64_t EndByte = 0;        // the copy stops before this byte; 0 = the end of the file
    std::int64_t BytesWritten = 0;   // bytes written by the running (or last) copy
    FileHandle fromf;                // the source
    FileHandle tof;                  // the destination

    // Back to the state of a fresh start: range 0 .. 0, nothing written, both handles closed (a failing
    // close is not reported) and bound to no name.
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
// was written stays written). Failures it checks itself are shown as a plain message and end the copy
// with both files closed. The source is only read: it is opened read-only, and a block device is read
// around the system's cache where it allows it. A character device or a fifo is refused before
// anything is opened. Returns at once when another tool loop is running.
void ExtractBytes(const QString& sourceName, const QString& destinationName);

// Whether ExtractBytes is copying now (its files then belong to the running copy).
bool ExtractBytesRunning();

// ---- What the command and the copy tell the Extract window ----
class ExtractWatcher {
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

// ---- The map of what could not be read ----
// A half-open range of source positions.
struct ByteRange {
    std::int64_t pos = 0;
    std::int64_t size = 0;
    bool operator==(const ByteRange&) const = default;
};

// The name of the map written beside a destination.
QString MapFileName(const QString& destination);

// The text of a map in GNU ddrescue's mapfile format for a copy of source positions start .. end
// (exclusive) in which the ranges unreadable (in order, inside start .. end, merged or not) were filled:
// comment lines, the current-position line, then "pos size status" lines in hexadecimal covering 0 ..
// end, "?" before start (not tried), "+" read, "-" unreadable.
QByteArray MapFileText(const QString& source, const QString& destination, std::int64_t start, std::int64_t end,
                       const std::vector<ByteRange>& unreadable);

}  // namespace tessevo
