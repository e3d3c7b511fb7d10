#pragma once
// Merge into: the whole of one file written into another, existing file from a byte position, in place.

#include <QString>

#include <cstdint>

namespace tessevo {

// The "Merge into" command: asks for the source, the destination and the position, then copies.
void MergeCommand();

// The copy; shows "Merge done" once it is complete. Raises on the first failure (what was written stays
// written). The source is opened read-only, the destination (a file or a block device) for writing. A
// destination that is the source, or a source that is a character device or a fifo, is refused before
// anything is opened. Returns at once while another tool loop runs.
void MergeFileInto(const QString& source, const QString& destination, std::int64_t position);

}  // namespace tessevo
