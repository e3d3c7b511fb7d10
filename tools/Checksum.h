#pragma once
// The CRC-32 of a whole file, shown with the reading position in the Checksum window.

#include <QString>

namespace tessevo {

// The "CRC32" command: asks for the file (with the dialog's default caption) and computes its checksum.
void ChecksumCommand();

// Opens the file read-only (its read-only state is left as it is: a checksum never changes what it
// reads), reads it in blocks of 32768 bytes and shows "$" and eight upper-case digits in Edit4. A file
// of any size is read; from 8 MiB on, its whole blocks are read on several threads at once, each once
// (tools/SegmentReads.h), and joined in order. A character device or a fifo is refused in a plain box.
// A failure ends it through the error box with Edit4 empty and Edit2 at the position before the block
// that could not be read, as a reading in order leaves it.
void ComputeCrc32(const QString& fileName);

}  // namespace tessevo
