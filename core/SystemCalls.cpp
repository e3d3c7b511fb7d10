/*
 * Builds a constant table of the host's calls and a writable copy that starts out equal to it.
 * Sys() returns the copy by reference, so an entry assigned there affects later calls made through
 * it. The constant table stays unchanged, so assigning it back undoes a replacement.
 */
#include "core/SystemCalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace tessevo {

namespace {

// open is variadic, so its address does not fit the table's three-argument pointer.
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

// bytes may already be filled when the second request fails, so use the outputs only after a
// return of 0.
int HostBlockDeviceSize(int fd, std::uint64_t* bytes, int* sectorSize)
{
    if (::ioctl(fd, BLKGETSIZE64, bytes) != 0)
        return -1;
    return ::ioctl(fd, BLKSSZGET, sectorSize);
}

// Entries match the fields of SystemCalls by position; swapping two of one type, such as fsync and
// fdatasync, would still compile.
const SystemCalls kHost = {
    &HostOpen, &::pread,    &::pwrite,     &::fstat,  &HostStat,  &::close,         &::chmod, &HostCopyFileRange,
    &HostMkdir, &HostLstat, &::unlink,     &HostRename, &::ftruncate, &::fsync,     &HostCloneFile,
    &HostBlockDeviceSize,
    &::lseek,   &::fstatvfs,  &::flock,   &::fdatasync,
};

SystemCalls g_calls = kHost;

}  // namespace

SystemCalls& Sys() { return g_calls; }

const SystemCalls& HostSystemCalls() { return kHost; }

}  // namespace tessevo
