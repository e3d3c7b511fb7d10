#pragma once
// The one read loop and the one write loop over a descriptor at a byte offset.
//
// Both go through the system-call table (core/SystemCalls.h), so a test's stand-in reaches them. They
// never move a descriptor's own offset and never touch the I/O status: the caller decides what a
// failure means. Each system call asks for at most kLargestCall bytes, far below what Linux takes in one
// call, so a count of any size is moved piece by piece.

#include <cstddef>
#include <cstdint>

namespace tessevo {

// What one loop did.
struct TransferResult {
    std::int64_t done = 0;   // bytes moved before the loop stopped; on a failure, those before it
    int error = 0;           // 0, or the errno of the call that failed (never EINTR)
    bool ended = false;      // a read met the end of the data: the system gave 0 bytes before count
};

constexpr std::int64_t kLargestCall = std::int64_t(1) << 30;

// Reads count bytes at offset into buffer, going on after a short count and after EINTR, until count
// bytes have come, the system gives 0 bytes (the end of the data, whatever a size said: ended), or a
// call fails (error, with done the bytes before it). A count of 0 or less reads nothing.
TransferResult ReadAt(int fd, void* buffer, std::int64_t count, std::int64_t offset);

// Writes count bytes from buffer at offset, going on after a partial write and after EINTR, until all
// are written or a call fails (error, done the bytes written before it). A call that takes nothing and
// reports nothing is a full medium: error ENOSPC. A count of 0 or less writes nothing.
TransferResult WriteAt(int fd, const void* buffer, std::int64_t count, std::int64_t offset);

}  // namespace tessevo
