#include "core/SystemCalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessevo {

namespace {

int HostOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostStat(const char* path, struct stat* info) { return ::stat(path, info); }

static_assert(sizeof(off_t) == sizeof(loff_t), "file offsets of 64 bits");

ssize_t HostCopyFileRange(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count, unsigned flags)
{
    return ::copy_file_range(fdIn, reinterpret_cast<loff_t*>(offsetIn), fdOut, reinterpret_cast<loff_t*>(offsetOut),
                             count, flags);
}

int HostMkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int HostLstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int HostRename(const char* from, const char* to) { return std::rename(from, to); }
int HostCloneFile(int fdOut, int fdIn) { return ::ioctl(fdOut, FICLONE, fdIn); }

int HostBlockDeviceSize(int fd, std::uint64_t* bytes, int* sectorSize)
{
    if (::ioctl(fd, BLKGETSIZE64, bytes) != 0)
        return -1;
    return ::ioctl(fd, BLKSSZGET, sectorSize);
}

// From /proc/vmstat, which counts in pages.
std::int64_t HostDirtyThreshold()
{
    const int fd = ::open("/proc/vmstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::string text = "\n";   // so that the first line starts like every other
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(block, std::size_t(got));
    }
    ::close(fd);
    static constexpr char kKey[] = "\nnr_dirty_threshold ";
    const std::size_t at = text.find(kKey);
    if (at == std::string::npos)
        return -1;
    const long long pages = std::strtoll(text.c_str() + at + sizeof kKey - 1, nullptr, 10);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return -1;
    return std::int64_t(pages) * pageSize;
}

int HostSyncFileRange(int fd, off_t offset, off_t count, unsigned flags)
{
    return ::sync_file_range(fd, offset, count, flags);
}

int HostDropCached(int fd, off_t offset, off_t count)
{
    const int error = ::posix_fadvise(fd, offset, count, POSIX_FADV_DONTNEED);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

const SystemCalls kHost = {
    &HostOpen, &::pread,    &::pwrite,     &::fstat,  &HostStat,  &::close,         &::chmod, &HostCopyFileRange,
    &HostMkdir, &HostLstat, &::unlink,     &HostRename, &::ftruncate, &::fsync,     &HostCloneFile,
    &HostBlockDeviceSize,
    &::lseek,   &::fstatvfs,  &HostDirtyThreshold, &HostSyncFileRange, &HostDropCached, &::flock,
};

SystemCalls g_calls = kHost;

}  // namespace

SystemCalls& Sys() { return g_calls; }

const SystemCalls& HostSystemCalls() { return kHost; }

}  // namespace tessevo
