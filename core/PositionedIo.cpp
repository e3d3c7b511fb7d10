#include "core/PositionedIo.h"

#include "core/SystemCalls.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>

namespace tessevo {

int OpenFile(const QByteArray& path, int flags, mode_t mode, OpenedFile& opened)
{
    if (path.isEmpty())
        return ENOENT;
    const int fd = Sys().open(path.constData(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    OpenedFile found;
    found.fd = fd;
    int error = 0;
    if (Sys().fstat(fd, &found.info) != 0) {
        error = errno;
    } else if (found.IsBlockDevice()) {
        std::uint64_t bytes = 0;
        int sector = 0;
        if (Sys().block_device_size(fd, &bytes, &sector) != 0)
            error = errno;
        found.size = std::int64_t(bytes);
        found.sectorSize = sector > 0 ? sector : 512;
    } else {
        found.size = found.info.st_size;
    }
    if (error != 0) {
        Sys().close(fd);
        return error;
    }
    opened = found;
    return 0;
}

std::int64_t SizeOfOpen(int fd)
{
    struct stat info {};
    if (Sys().fstat(fd, &info) != 0)
        return -1;
    if (!S_ISBLK(info.st_mode))
        return info.st_size;
    std::uint64_t bytes = 0;
    int sector = 0;
    return Sys().block_device_size(fd, &bytes, &sector) == 0 ? std::int64_t(bytes) : -1;
}

namespace {

// The loop the calls below share: `call(done, ask)` moves at most ask bytes (never more than largestCall)
// at done bytes from the start, and is made again after a short count and after EINTR, until count bytes
// are moved, a call moves nothing (ended) or fails (error, with done the bytes before it).
template <typename Call>
TransferResult Repeat(std::int64_t count, std::int64_t largestCall, Call call)
{
    TransferResult result;
    while (result.done < count) {
        const ssize_t moved = call(result.done, std::min(count - result.done, largestCall));
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (moved == 0) {
            result.ended = true;
            break;
        }
        result.done += moved;
    }
    return result;
}

}  // namespace

TransferResult ReadAt(int fd, void* buffer, std::int64_t count, std::int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    return Repeat(count, kLargestCall, [&](std::int64_t done, std::int64_t ask) {
        return Sys().pread(fd, bytes + done, size_t(ask), off_t(offset + done));
    });
}

TransferResult WriteAt(int fd, const void* buffer, std::int64_t count, std::int64_t offset, std::int64_t largestCall)
{
    const auto* bytes = static_cast<const char*>(buffer);
    TransferResult result = Repeat(count, largestCall, [&](std::int64_t done, std::int64_t ask) {
        return Sys().pwrite(fd, bytes + done, size_t(ask), off_t(offset + done));
    });
    if (result.ended) {   // a write that takes nothing and reports nothing: a full medium
        result.ended = false;
        result.error = ENOSPC;
    }
    return result;
}

TransferResult CopyInSystem(int fromFd, std::int64_t from, int toFd, std::int64_t to, std::int64_t count)
{
    if (!Sys().copy_file_range) {
        TransferResult refused;
        refused.error = ENOSYS;
        return refused;
    }
    return Repeat(count, kLargestCall, [&](std::int64_t done, std::int64_t ask) {
        off_t in = off_t(from + done), out = off_t(to + done);
        return Sys().copy_file_range(fromFd, &in, toFd, &out, size_t(ask), 0);
    });
}

}  // namespace tessevo
