#pragma once
// The file layer's calls over descriptors, each said once: the opener, the read loop and the write loop
// at a byte offset, and the loop of the system's own copy between two files.
//
// All of them go through the system-call table (core/SystemCalls.h), so a test's stand-in reaches them.
// They never move a descriptor's own offset and never touch the I/O status: each answers a
// TransferResult (or an errno), and the caller decides what a failure means. Each call asks for at most
// kLargestCall bytes, far below what Linux takes in one call, so a count of any size is moved piece by
// piece; a write through the page cache asks for less.

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tessevo {

// What one loop did: the one result type of the file layer and the copier above it.
struct TransferResult {
    std::int64_t done = 0;   // bytes moved before the loop stopped; on a failure, those before it
    int error = 0;           // 0, or the errno of the call that failed (never EINTR)
    bool ended = false;      // a read met the end of the data: the system gave 0 bytes before count
    bool inWrite = false;    // for a copy: the failure was the destination's, not a read of the source
};

constexpr std::int64_t kLargestCall = std::int64_t(1) << 30;

// What one write through the page cache asks for at most. The system takes the new pages of a write in
// pieces as large as the write, and where it clears every page it hands out (and a virtual machine first
// gets the memory back from its host) large pieces cost far more: a 4 GiB copy written 1 MiB a call took
// 2.8 to 13.7 s, 84% of it setting up pages, 512 KiB a call 4.7 to 5.9 s, against 1.3 to 2.5 s at 256 KiB
// a call, 10% of it setting up pages.
constexpr std::int64_t kLargestCachedWrite = std::int64_t(256) << 10;

// ---- The opener ----
// What the opener found at the descriptor it opened.
struct OpenedFile {
    int fd = -1;
    struct stat info {};
    std::int64_t size = 0;      // a block device's own size (its fstat size says 0)
    int sectorSize = 512;       // a block device's logical sectors: what reads around its cache align on
    bool IsBlockDevice() const { return S_ISBLK(info.st_mode); }
};

// Opens path with flags (O_CLOEXEC added) and mode, looks at what it opened and sizes it. 0, or the
// errno of the failure, with nothing left open.
int OpenFile(const QByteArray& path, int flags, mode_t mode, OpenedFile& opened);

// ---- The read and write loops ----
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

// ---- The system's copy ----
// Copies count bytes from offset `from` of one descriptor to offset `to` of another inside the system
// (copy_file_range), going on after a short count and after EINTR, until all are copied, the system
// copies nothing more (ended: the end of the source's data, or a file system that copies no such file),
// or a call fails (error; SystemCannotCopyHere tells a refusal of these two files from a failure, which
// may be the source's or the destination's). ENOSYS where the table offers no such call.
TransferResult CopyInSystem(int fromFd, std::int64_t from, int toFd, std::int64_t to, std::int64_t count);

}  // namespace tessevo
