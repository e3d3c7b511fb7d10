#pragma once
// The one read loop and the one write loop over a descriptor at a byte offset.
//
// Both go through the system-call table (core/SystemCalls.h), so a test's stand-in reaches them. They
// never move a descriptor's own offset and never touch the I/O status: the caller decides what a
// failure means. Each system call asks for at most kLargestCall bytes, far below what Linux takes in one
// call, so a count of any size is moved piece by piece; a write through the page cache asks for less.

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

// What one write through the page cache asks for at most. The system takes the new pages of a write in
// pieces as large as the write, and where it clears every page it hands out (and a virtual machine first
// gets the memory back from its host) large pieces cost far more: a 4 GiB copy written 1 MiB a call took
// 2.8 to 13.7 s, 84% of it setting up pages, 512 KiB a call 4.7 to 5.9 s, against 1.3 to 2.5 s at 256 KiB
// a call, 10% of it setting up pages.
constexpr std::int64_t kLargestCachedWrite = std::int64_t(256) << 10;

// Reads count bytes at offset into buffer, going on after a short count and after EINTR, until count
// bytes have come, the system gives 0 bytes (the end of the data, whatever a size said: ended), or a
// call fails (error, with done the bytes before it). A count of 0 or less reads nothing.
TransferResult ReadAt(int fd, void* buffer, std::int64_t count, std::int64_t offset);

// Writes count bytes from buffer at offset, going on after a partial write and after EINTR, until all
// are written or a call fails (error, done the bytes written before it). A call that takes nothing and
// reports nothing is a full medium: error ENOSPC. A count of 0 or less writes nothing. Each call asks
// for at most largestCall bytes.
TransferResult WriteAt(int fd, const void* buffer, std::int64_t count, std::int64_t offset,
                       std::int64_t largestCall = kLargestCachedWrite);

}  // namespace tessevo
