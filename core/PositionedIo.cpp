/*
 * Moves a byte range between a buffer and a descriptor in bounded calls, until the whole count is
 * done or a call stops it. Both loops derive the next buffer address, file offset and request size
 * from result.done alone, so a short transfer resumes exactly where it stopped.
 */
#include "core/PositionedIo.h"

#include "core/SystemCalls.h"

#include <algorithm>
#include <cerrno>

namespace tessevo {

TransferResult ReadAt(int fd, void* buffer, std::int64_t count, std::int64_t offset)
{
    TransferResult result;
    auto* bytes = static_cast<char*>(buffer);
    while (result.done < count) {
        const std::int64_t ask = std::min(count - result.done, kLargestCall);
        const ssize_t got = Sys().pread(fd, bytes + result.done, size_t(ask), off_t(offset + result.done));
        if (got < 0) {
            // done has not moved, so the next turn repeats the same request.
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
        // Leaving here prevents an endless loop: with 0 bytes taken, done would never reach count.
        if (put == 0) {
            result.error = ENOSPC;
            break;
        }
        result.done += put;
    }
    return result;
}

}  // namespace tessevo
