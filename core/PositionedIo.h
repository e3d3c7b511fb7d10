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

// What one write through the page cache asks for at most. The system sets up the new pages of a write
// in pieces as large as the write, and where it clears every page it hands out (and a virtual machine
// first gets the memory back from its host) large pieces cost more: extracting a 4 GiB loop device into
// a new file took 1.19 s (median of five) at 256 KiB a call against 1.59 s at 1 MiB, 1.39 against 1.89 s
// on two cores, in the same runs. From a file in the cache, and over pages already there (a merge over
// old content), the two stay within the machine's swings.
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
// errno of the failure, with nothing left open. Every open of the file layer goes through it but one:
// the exclusive creation of a temporary file (OpenTemporary in core/NewFile.h), which must not be
// able to fail once it has made the file.
int OpenFile(const QByteArray& path, int flags, mode_t mode, OpenedFile& opened);

// The size of the file open at fd now, as the opener sizes it (a block device's own), or -1 with errno.
std::int64_t SizeOfOpen(int fd);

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
