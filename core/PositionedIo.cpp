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

TransferResult ReadAt(int fd, void* buffer, std::int64_t count, std::int64_t offset)
{
    TransferResult result;
    auto* bytes = static_cast<char*>(buffer);
    while (result.done < count) {
        const std::int64_t ask = std::min(count - result.done, kLargestCall);
        const ssize_t got = Sys().pread(fd, bytes + result.done, size_t(ask), off_t(offset + result.done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (got == 0) {
            result.ended = true;
            break;
        }
        result.done += got;
    }
    return result;
}

TransferResult WriteAt(int fd, const void* buffer, std::int64_t count, std::int64_t offset, std::int64_t largestCall)
{
    TransferResult result;
    const auto* bytes = static_cast<const char*>(buffer);
    while (result.done < count) {
        const std::int64_t ask = std::min(count - result.done, largestCall);
        const ssize_t put = Sys().pwrite(fd, bytes + result.done, size_t(ask), off_t(offset + result.done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (put == 0) {
            result.error = ENOSPC;
            break;
        }
        result.done += put;
    }
    return result;
}

TransferResult CopyInSystem(int fromFd, std::int64_t from, int toFd, std::int64_t to, std::int64_t count)
{
    TransferResult result;
    if (!Sys().copy_file_range) {
        result.error = ENOSYS;
        return result;
    }
    while (result.done < count) {
        off_t in = off_t(from + result.done), out = off_t(to + result.done);
        const std::int64_t ask = std::min(count - result.done, kLargestCall);
        const ssize_t got = Sys().copy_file_range(fromFd, &in, toFd, &out, size_t(ask), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (got == 0) {
            result.ended = true;
            break;
        }
        result.done += got;
    }
    return result;
}

}  // namespace tessevo
