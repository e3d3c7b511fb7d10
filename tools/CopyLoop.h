#pragma once
// What the concatenation and the merge share: the block buffer size, the guard against a file written
// into itself, and the 2 GiB limit of signed 32-bit positions.

#include <QString>

#include <cstdint>

namespace tessevo {

constexpr std::int32_t kCopyBufferSize = 32768;

// The block size the loop may use: ChunkSize brought back into 1 .. the buffer, whatever a control or
// another command left there.
std::int32_t UsableChunkSize();

// Throws a Failure naming the file when size is 2 GiB or more.
void RefuseTooLarge(std::int64_t size, const QString& what);

// The message shown when a destination is one of the files it would be made from.
QString SameFileMessage(const QString& destination);

}  // namespace tessevo
