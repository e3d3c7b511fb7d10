#pragma once
// The one place where the file layer reaches the operating system.
//
// Every call the file layer makes goes through this table, so a test can replace an entry (a read that
// fails with EIO at a chosen offset, a write that meets a full disk) and drive the real loops over a
// damaged or full medium. Each entry behaves as the POSIX call of the same name: -1 with errno set on
// failure.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>

namespace tessevo {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*fstat)(int fd, struct stat* info);
    int (*stat)(const char* path, struct stat* info);
    int (*close)(int fd);
    int (*chmod)(const char* path, mode_t mode);
    // Copies inside the system from one file to another at the given offsets, which it moves on.
    ssize_t (*copy_file_range)(int fdIn, off_t* offsetIn, int fdOut, off_t* offsetOut, size_t count,
                               unsigned flags);
    int (*mkdir)(const char* path, mode_t mode);
    int (*lstat)(const char* path, struct stat* info);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    // Makes fdOut share fdIn's whole content where the file system can (a reflink clone, FICLONE);
    // -1 with EOPNOTSUPP, EXDEV or EINVAL where it cannot.
    int (*clone_file)(int fdOut, int fdIn);
    // The size in bytes of the block device open at fd (BLKGETSIZE64) and the size of its logical
    // sectors (BLKSSZGET), the smallest unit it reads around the system's cache.
    int (*block_device_size)(int fd, std::uint64_t* bytes, int* sectorSize);
    // Where the next data (SEEK_DATA) or hole (SEEK_HOLE) of a file begins from an offset, or a plain
    // move; -1 with ENXIO past the last data.
    off_t (*lseek)(int fd, off_t offset, int whence);
    // The free room of the file system that holds fd.
    int (*fstatvfs)(int fd, struct statvfs* info);
    // Takes or gives back an advisory lock on the file open at fd (flock, with its operations).
    int (*flock)(int fd, int operation);
    // Puts a file's written bytes on its medium, without the times of its last change (what a record
    // of those bytes written after them needs).
    int (*fdatasync)(int fd);
};

// The table in force; starts as the host's own calls.
SystemCalls& Sys();

// The host's own calls, for a replacement that wants to pass a call on.
const SystemCalls& HostSystemCalls();

}  // namespace tessevo
