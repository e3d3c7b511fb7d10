#include "core/FileHandle.h"

#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/SystemCalls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tessevo {

namespace {

bool Exists(const QByteArray& path, struct stat* info)
{
    return !path.isEmpty() && Sys().stat(path.constData(), info) == 0;
}

// ENOENT means a missing file when its folder exists, and a wrong path when the folder does not.
int OpenFailureCode(int hostError, const QString& name)
{
    if (hostError == ENOENT && !name.isEmpty()) {
        struct stat info {};
        const QByteArray folder = HostName(QFileInfo(name).absolutePath());
        if (!Exists(folder, &info))
            return IoCode::PathNotFound;
        if (!S_ISDIR(info.st_mode))
            return IoCode::PathNotFound;
    }
    return HostErrorCode(hostError);
}

// Files that give bytes without end or without a size: no tool reads them as a file.
bool IsStream(const struct stat& info)
{
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// What a system that cannot send written bytes on ahead of time says: nothing was lost, the bytes wait
// in the cache as any written bytes do.
bool SendingOnRefused(int error)
{
    return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

}  // namespace

FileHandle::~FileHandle() { CloseDescriptors(); }

void FileHandle::StopGoingAroundTheCache()
{
    if (directFd_ >= 0)
        Sys().close(directFd_);   // nothing waits in the cache for it: nothing to lose at its close
    directFd_ = -1;
}

void FileHandle::CloseDescriptors()
{
    StopGoingAroundTheCache();
    writeThrough_ = false;
    writeOutError_ = 0;
    if (fd_ >= 0)
        Sys().close(fd_);
    fd_ = -1;
}

bool FileHandle::Ready()
{
    if (fd_ >= 0)
        return true;
    SetIoStatus(IoCode::FileNotOpen);
    return false;
}

void FileHandle::MovedOn(std::int64_t bytes, bool full, bool ended)
{
    position_ += bytes;
    lastReadFull_ = full;
    dataEnded_ = ended;
}

void FileHandle::WrittenOn(std::int64_t bytes)
{
    position_ += bytes;
    sizeSeen_ = std::max(sizeSeen_, position_);
    if (writeThrough_)
        SendOnWhatWasWritten();
}

void FileHandle::SendOnWhatWasWritten()
{
    const std::int64_t end = std::min(position_, throughUntil_);
    if (end - sentUntil_ < kWriteThroughPiece && !(end == throughUntil_ && end > sentUntil_))
        return;
    const int savedErrno = errno;
    if (Sys().sync_file_range(fd_, off_t(sentUntil_), off_t(end - sentUntil_), SYNC_FILE_RANGE_WRITE) != 0) {
        WriteOutFailed(errno);
    } else {
        sentUntil_ = end;
        // The oldest bytes past the window must be on the medium before more are sent; then their
        // pages are of no more use in memory.
        const std::int64_t settle = sentUntil_ - kWriteThroughWindow;
        if (settle > settledUntil_) {
            const off_t from = off_t(settledUntil_), count = off_t(settle - settledUntil_);
            constexpr unsigned kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
            if (Sys().sync_file_range(fd_, from, count, kWait) != 0) {
                WriteOutFailed(errno);
            } else {
                Sys().drop_cached(fd_, from, count);   // only a hint: the bytes are safe either way
                settledUntil_ = settle;
            }
        }
    }
    errno = savedErrno;
}

void FileHandle::WriteOutFailed(int error)
{
    writeThrough_ = false;
    if (!SendingOnRefused(error))
        writeOutError_ = error;
}

std::int64_t FileHandle::SystemSize()
{
    struct stat info {};
    if (Sys().fstat(fd_, &info) != 0)
        return -1;
    if (!blockDevice_)
        return info.st_size;
    std::uint64_t bytes = 0;
    int sector = 0;
    if (Sys().block_device_size(fd_, &bytes, &sector) != 0)
        return -1;
    return std::int64_t(bytes);
}

void FileHandle::Bind(const QString& name) { name_ = name; }

void FileHandle::OpenQuiet(OpenMode mode)
{
    CloseDescriptors();   // opening an open handle again first closes it
    position_ = 0;
    const bool create = mode == OpenMode::Create || mode == OpenMode::CreateNoLink;
    const bool noLink = mode == OpenMode::CreateNoLink;
    const bool readOnly = mode == OpenMode::ReadOnly;
    const QByteArray path = HostName(name_);
    struct stat info {};
    // Looked at without following a link where a link is refused: the open below refuses it then.
    const bool there = noLink ? !path.isEmpty() && Sys().lstat(path.constData(), &info) == 0 : Exists(path, &info);
    if (create && there && IsReadOnlyFile(info)) {
        SetIoStatus(IoCode::AccessDenied);
        return;
    }
    // Reading only never waits at a fifo for a writer: it is refused below.
    int flags = O_CLOEXEC | (readOnly ? O_RDONLY | O_NONBLOCK : O_RDWR);
    if (create)
        flags |= O_CREAT | O_TRUNC;
    if (noLink)
        flags |= O_NOFOLLOW;
    const int fd = Sys().open(path.constData(), flags, 0666);
    if (fd < 0) {
        // A link at the name is the layer's refusal, as a read-only file is, not a fault of the system.
        const int hostError = noLink && errno == ELOOP ? EACCES : errno;
        SetIoStatus(OpenFailureCode(hostError, name_));
        return;
    }
    auto refuse = [fd](int code) {
        Sys().close(fd);
        SetIoStatus(code);
    };
    if (Sys().fstat(fd, &info) != 0) {
        refuse(HostErrorCode(errno));
        return;
    }
    if ((!readOnly && IsReadOnlyFile(info)) || S_ISDIR(info.st_mode) || (readOnly && IsStream(info))) {
        refuse(IoCode::AccessDenied);   // the system opens a folder for reading
        return;
    }
    std::int64_t size = info.st_size;
    int sectorSize = 512;
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        if (Sys().block_device_size(fd, &bytes, &sectorSize) != 0) {
            refuse(HostErrorCode(errno));
            return;
        }
        size = std::int64_t(bytes);
    }
    fd_ = fd;
    blockDevice_ = S_ISBLK(info.st_mode);
    sectorSize_ = sectorSize > 0 ? sectorSize : 512;
    sizeSeen_ = size;
    lastReadFull_ = false;
    dataEnded_ = false;
    copyInSystem_ = true;
    writable_ = !readOnly;
}

bool FileHandle::OpenAgainAroundTheCache()
{
    // Opened again by name (never created or emptied), without waiting at a fifo put there since.
    struct stat opened {}, again {};
    const QByteArray path = HostName(name_);
    const int fd = Sys().open(path.constData(), O_CLOEXEC | O_RDONLY | O_NONBLOCK | O_DIRECT, 0);
    if (fd < 0)
        return false;
    // The name must still reach what this handle has open: the same device, or the same file.
    const bool same = Sys().fstat(fd_, &opened) == 0 && Sys().fstat(fd, &again) == 0
        && (blockDevice_ ? S_ISBLK(again.st_mode) && again.st_rdev == opened.st_rdev
                         : again.st_dev == opened.st_dev && again.st_ino == opened.st_ino);
    if (!same) {
        Sys().close(fd);
        return false;
    }
    directFd_ = fd;
    return true;
}

bool FileHandle::ReadAroundTheCache()
{
    if (fd_ < 0 || !blockDevice_ || writable_)
        return false;
    return directFd_ >= 0 || OpenAgainAroundTheCache();
}

bool FileHandle::WriteThrough(std::int64_t until)
{
    if (fd_ < 0 || !writable_)
        return false;
    if (!writeThrough_) {
        // Asking for nothing tells whether the system sends this file's bytes on at all.
        if (Sys().sync_file_range(fd_, 0, 0, 0) != 0)
            return false;
        sentUntil_ = settledUntil_ = position_;
        writeThrough_ = true;
    }
    throughUntil_ = until;
    return true;
}

TransferResult FileHandle::WriteHere(const void* buffer, std::int64_t count)
{
    if (writeOutError_ != 0) {
        TransferResult failed;
        failed.error = writeOutError_;
        return failed;
    }
    return WriteAt(fd_, buffer, count, position_);
}

int FileHandle::ReadDescriptorFor(std::int64_t offset, std::int64_t count, const void* buffer) const
{
    if (!ReadsAroundTheCacheNow())
        return fd_;
    const auto sector = std::uintptr_t(sectorSize_);
    const bool aligned = std::uintptr_t(offset) % sector == 0 && std::uintptr_t(count) % sector == 0
        && reinterpret_cast<std::uintptr_t>(buffer) % sector == 0;
    return aligned ? directFd_ : fd_;
}

TransferResult FileHandle::ReadFrom(std::int64_t offset, void* buffer, std::int64_t count)
{
    const int fd = ReadDescriptorFor(offset, count, buffer);
    if (fd != fd_) {
        TransferResult direct = ReadAt(directFd_, buffer, count, offset);
        if (direct.error != EINVAL)
            return direct;
        // The device refuses reads around the cache after all: through the cache from now on.
        StopGoingAroundTheCache();
    }
    return ReadAt(fd_, buffer, count, offset);
}

void FileHandle::OpenExistingQuiet() { OpenQuiet(OpenMode::Existing); }

void FileHandle::CreateQuiet() { OpenQuiet(OpenMode::Create); }

void FileHandle::OpenReadOnlyQuiet() { OpenQuiet(OpenMode::ReadOnly); }

void FileHandle::CreateNoLinkQuiet() { OpenQuiet(OpenMode::CreateNoLink); }

void FileHandle::SeekQuiet(std::int64_t position)
{
    if (!Ready())
        return;
    if (position < 0) {
        SetIoStatus(IoCode::NegativeSeek);
        return;
    }
    position_ = position;
    lastReadFull_ = false;
    dataEnded_ = false;
}

std::int64_t FileHandle::PositionQuiet()
{
    if (!Ready())
        return 0;
    return position_;
}

std::int64_t FileHandle::SizeQuiet()
{
    if (!Ready())
        return 0;
    const std::int64_t size = SystemSize();
    if (size < 0) {
        SetIoStatus(HostErrorCode(errno));
        return 0;
    }
    sizeSeen_ = size;
    return size;
}

bool FileHandle::EofQuiet()
{
    if (!Ready())
        return true;
    return position_ >= SizeQuiet();   // a failed size query reads as the end
}

void FileHandle::ReadQuiet(void* buffer, std::int64_t count, std::int64_t& n)
{
    lastReadFull_ = false;
    dataEnded_ = false;
    if (!Ready())
        return;
    if (count <= 0) {
        n = 0;
        return;
    }
    const TransferResult read = ReadHere(buffer, count);
    if (read.error != 0) {
        SetIoStatus(HostErrorCode(read.error));
        return;
    }
    MovedOn(read.done, read.done == count, read.ended);
    n = read.done;
}

std::int64_t FileHandle::WriteQuiet(const void* buffer, std::int64_t count)
{
    if (!Ready())
        return 0;
    if (count <= 0)
        return 0;
    if (!writable_) {
        SetIoStatus(IoCode::AccessDenied);
        return 0;
    }
    const TransferResult written = WriteHere(buffer, count);
    if (written.error != 0) {
        SetIoStatus(HostErrorCode(written.error));
        writeOutError_ = 0;   // reported now
    }
    WrittenOn(written.done);
    return written.done;
}

void FileHandle::CutBackTo(std::int64_t size, std::int64_t copiedEnd)
{
    // Only when nothing lies beyond what the system copied, so no other writer's bytes are cut off. A
    // failure here is not reported over the read's own, which is the one the caller reports.
    const int savedErrno = errno;
    struct stat info {};
    if (Sys().fstat(fd_, &info) == 0 && info.st_size <= copiedEnd && Sys().ftruncate(fd_, off_t(size)) == 0)
        sizeSeen_ = size;
    errno = savedErrno;
}

void FileHandle::CloseQuiet()
{
    if (!Ready())
        return;
    StopGoingAroundTheCache();
    writeThrough_ = false;
    const int unreported = std::exchange(writeOutError_, 0);
    const int fd = fd_;
    fd_ = -1;
    if (Sys().close(fd) != 0 && errno != EINTR)
        SetIoStatus(HostErrorCode(errno));
    else if (unreported != 0)
        SetIoStatus(HostErrorCode(unreported));
}

void FileHandle::OpenExisting()
{
    OpenExistingQuiet();
    RaiseIfIoFailed();
}

void FileHandle::Create()
{
    CreateQuiet();
    RaiseIfIoFailed();
}

void FileHandle::OpenReadOnly()
{
    OpenReadOnlyQuiet();
    RaiseIfIoFailed();
}

void FileHandle::CreateNoLink()
{
    CreateNoLinkQuiet();
    RaiseIfIoFailed();
}

void FileHandle::Seek(std::int64_t position)
{
    SeekQuiet(position);
    RaiseIfIoFailed();
}

std::int64_t FileHandle::Position()
{
    const std::int64_t position = PositionQuiet();
    RaiseIfIoFailed();
    return position;
}

std::int64_t FileHandle::Size()
{
    const std::int64_t size = SizeQuiet();
    RaiseIfIoFailed();
    return size;
}

bool FileHandle::EofAfterRead()
{
    if (fd_ >= 0 && dataEnded_)
        return true;
    if (fd_ >= 0 && lastReadFull_ && position_ < sizeSeen_)
        return false;
    return Eof();
}

bool FileHandle::Eof()
{
    const bool eof = EofQuiet();
    RaiseIfIoFailed();
    return eof;
}

std::int64_t FileHandle::Read(void* buffer, std::int64_t count)
{
    std::int64_t n = 0;
    ReadQuiet(buffer, count, n);
    RaiseIfIoFailed();
    return n;
}

std::int64_t FileHandle::Write(const void* buffer, std::int64_t count)
{
    const std::int64_t written = WriteQuiet(buffer, count);
    RaiseIfIoFailed();
    return written;
}

void FileHandle::Close()
{
    CloseQuiet();
    RaiseIfIoFailed();
}

int SetArchiveAttributeOnly(const QString& name)
{
    const QByteArray path = HostName(name);
    struct stat info {};
    if (path.isEmpty() || Sys().stat(path.constData(), &info) != 0)
        return OpenFailureCode(path.isEmpty() ? ENOENT : errno, name);
    if (!S_ISREG(info.st_mode))   // folders and devices keep their permissions
        return IoCode::AccessDenied;
    if (!IsReadOnlyFile(info))
        return 0;
    if (Sys().chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR) != 0)
        return HostErrorCode(errno);
    return 0;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat infoA {}, infoB {};
    if (!Exists(HostName(a), &infoA) || !Exists(HostName(b), &infoB))
        return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

int MakePrivateFolder(const QString& path)
{
    QByteArray host = HostName(path);
    while (host.size() > 1 && host.endsWith('/'))   // "name/" would have the system follow a link
        host.chop(1);
    if (host.isEmpty())
        return IoCode::PathNotFound;
    if (Sys().mkdir(host.constData(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return OpenFailureCode(errno, path);
    struct stat info {};
    if (Sys().lstat(host.constData(), &info) != 0)
        return HostErrorCode(errno);
    const bool privateFolder = S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return privateFolder ? 0 : IoCode::AccessDenied;
}

std::int64_t FileSizeOf(const QString& name)
{
    const QByteArray host = HostName(name);
    struct stat info {};
    if (!Exists(host, &info))
        return -1;
    if (!S_ISBLK(info.st_mode))
        return info.st_size;
    // A disk's size is its device's: the system gives it no size of a file.
    const int fd = Sys().open(host.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    std::uint64_t bytes = 0;
    int sector = 0;
    const bool known = Sys().block_device_size(fd, &bytes, &sector) == 0;
    Sys().close(fd);
    return known ? std::int64_t(bytes) : -1;
}

}  // namespace tessevo

namespace tessevo {

FileKind KindOf(const QString& name)
{
    struct stat info {};
    if (!Exists(HostName(name), &info))
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(info.st_mode))
        return FileKind::Folder;
    if (S_ISBLK(info.st_mode))
        return FileKind::BlockDevice;
    if (S_ISCHR(info.st_mode))
        return FileKind::CharacterDevice;
    if (S_ISFIFO(info.st_mode))
        return FileKind::Fifo;
    return FileKind::Other;
}

}  // namespace tessevo
