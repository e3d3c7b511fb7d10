#pragma once
// Byte-range extraction: copy the bytes StartByte .. EndByte - 1 of a file into a new file, writing a
// run of "0" characters (0x30) in place of every block that cannot be read.

#include "core/FileHandle.h"

#include <QString>

#include <cstdint>

namespace tessevo {

// ---- The stored range and the copy's state (alive for the whole run) ----
struct ExtractState {
    std::int32_t StartByte = 0;      // first byte to copy
    std::int32_t EndByte = 0;        // the copy stops before this byte; 0 = the end of the file
    std::int32_t BytesWritten = 0;   // bytes written by the running (or last) copy
    FileHandle fromf;                // the source
    FileHandle tof;                  // the destination

    // Back to the state of a fresh start: range 0 .. 0, nothing written, both handles closed (a failing
    // close is not reported) and bound to no name.
    void Reset();
};
extern ExtractState Extraction;

// The names the program uses for them.
extern std::int32_t& StartByte;
extern std::int32_t& EndByte;
extern std::int32_t& BytesWritten;
extern FileHandle& fromf;
extern FileHandle& tof;

constexpr std::int32_t kExtractBufferSize = 65536;
constexpr char kFillByte = '0';

// The "Extract bytes" command: asks for the source, the range and the destination, stores the range
// and shows the Extract window. A dialog that is not confirmed ends it silently; a number that cannot
// be read ends it through the error box.
void ExtractCommand();

// The copy. Shows its counters in the Extract window; raises IoError when a file operation fails (what
// was written stays written). Failures it checks itself are shown as a plain message and end the copy
// with both files closed. Returns at once when another tool loop is running.
void ExtractBytes(const QString& sourceName, const QString& destinationName);

// Whether ExtractBytes is copying now (its files then belong to the running copy).
bool ExtractBytesRunning();

}  // namespace tessevo
