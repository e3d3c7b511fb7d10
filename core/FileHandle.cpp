#include "core/FileHandle.h"

#include "core/IoStatus.h"
#include "core/SystemCalls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessevo {

namespace {

QByteArray HostName(const QString& name) { return QFile::encodeName(name); }

bool Exists(const QByteArray& path, struct stat* info)
{
    return !path.isEmpty() && Sys().stat(path.constData(), info) == 0;
}

// A read-only file is refused even where the system would let this user write it, as the superuser
// may: read-only is a state of the file, not of who asks. The state is the owner's write permission,
// the one SetArchiveAttributeOnly adds to clear it.
bool IsReadOnlyFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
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

}  // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        Sys().close(fd_);
}

void FileHandle::Bind(const QString& name) { name_ = name; }

void FileHandle::OpenQuiet(OpenMode mode)
{
    if (fd_ >= 0) {                 // opening an open handle again first closes it
        Sys().close(fd_);
        fd_ = -1;
    }
    position_ = 0;
    const bool create = mode == OpenMode::Create || mode == OpenMode::CreateNoLink;
    const bool noLink = mode == OpenMode::CreateNoLink;
    const QByteArray path = HostName(name_);
    struct stat info {};
    // Looked at without following a link where a link is refused: the open below refuses it then.
    const bool there = noLink ? !path.isEmpty() && Sys().lstat(path.constData(), &info) == 0 : Exists(path, &info);
    if (create && there && IsReadOnlyFile(info)) {
        SetIoStatus(IoCode::AccessDenied);
        return;
    }
    int flags = O_CLOEXEC | (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR);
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
    if (Sys().fstat(fd, &info) != 0) {
        const int code = HostErrorCode(errno);
        Sys().close(fd);
        SetIoStatus(code);
        return;
    }
    int refusal = 0;
    if (mode != OpenMode::ReadOnly && IsReadOnlyFile(info))
        refusal = IoCode::AccessDenied;
    else if (S_ISDIR(info.st_mode))   // the system opens a folder for reading
        refusal = IoCode::AccessDenied;
    else if (info.st_size >= kLimit)
        refusal = IoCode::FileTooLarge;
    if (refusal != 0) {
        Sys().close(fd);
        SetIoStatus(refusal);
        return;
    }
    fd_ = fd;
    sizeSeen_ = info.st_size;
    lastReadFull_ = false;
    dataEnded_ = false;
    copyInSystem_ = true;
    writable_ = mode != OpenMode::ReadOnly;
}

void FileHandle::OpenExistingQuiet() { OpenQuiet(OpenMode::Existing); }

void FileHandle::CreateQuiet() { OpenQuiet(OpenMode::Create); }

void FileHandle::OpenReadOnlyQuiet() { OpenQuiet(OpenMode::ReadOnly); }

void FileHandle::CreateNoLinkQuiet() { OpenQuiet(OpenMode::CreateNoLink); }

void FileHandle::SeekQuiet(std::int32_t position)
{
    if (fd_ < 0)
        SetIoStatus(IoCode::FileNotOpen);
    else if (position < 0)
        SetIoStatus(IoCode::NegativeSeek);
    else {
        position_ = position;
        lastReadFull_ = false;
        dataEnded_ = false;
    }
}

std::int32_t FileHandle::PositionQuiet()
{
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return 0;
    }
    return position_;
}

std::int32_t FileHandle::SizeQuiet()
{
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return 0;
    }
    struct stat info {};
    if (Sys().fstat(fd_, &info) != 0) {
        SetIoStatus(HostErrorCode(errno));
        return 0;
    }
    sizeSeen_ = info.st_size;
    if (info.st_size >= kLimit) {   // grown past the range since it was opened
        SetIoStatus(IoCode::FileTooLarge);
        return 0;
    }
    return static_cast<std::int32_t>(info.st_size);
}

bool FileHandle::EofQuiet()
{
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return true;
    }
    return position_ >= SizeQuiet();   // a failed size query reads as the end
}

void FileHandle::ReadQuiet(void* buffer, std::int32_t count, std::int32_t& n)
{
    lastReadFull_ = false;
    dataEnded_ = false;
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return;
    }
    if (count <= 0) {
        n = 0;
        return;
    }
    // Nothing at or beyond 2 GiB is read through this handle: the position could not hold it.
    const std::int64_t room = kLimit - 1 - position_;
    if (room <= 0) {
        // The limit is no end of the file: a byte there means the file has grown out of reach.
        char probe = 0;
        ssize_t got = 0;
        do
            got = Sys().pread(fd_, &probe, 1, off_t(position_));
        while (got < 0 && errno == EINTR);
        if (got != 0) {
            SetIoStatus(got < 0 ? HostErrorCode(errno) : IoCode::FileTooLarge);
            return;
        }
        n = 0;
        dataEnded_ = true;
        return;
    }
    const std::int32_t wanted = static_cast<std::int32_t>(std::min<std::int64_t>(count, room));
    auto* bytes = static_cast<char*>(buffer);
    std::int32_t done = 0;
    bool ended = false;
    while (done < wanted) {
        const ssize_t got = Sys().pread(fd_, bytes + done, size_t(wanted - done), off_t(position_) + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            SetIoStatus(HostErrorCode(errno));
            return;
        }
        if (got == 0) {   // the end of the data, whatever the size said
            ended = true;
            break;
        }
        done += static_cast<std::int32_t>(got);
    }
    dataEnded_ = ended;
    position_ += done;
    n = done;
    lastReadFull_ = done == count;
}

std::int32_t FileHandle::WriteQuiet(const void* buffer, std::int32_t count)
{
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return 0;
    }
    if (count <= 0)
        return 0;
    if (!writable_) {
        SetIoStatus(IoCode::AccessDenied);
        return 0;
    }
    if (std::int64_t(position_) + count >= kLimit) {
        SetIoStatus(IoCode::FileTooLarge);
        return 0;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t put = Sys().pwrite(fd_, bytes + done, size_t(count - done), off_t(position_) + done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            SetIoStatus(HostErrorCode(errno));
            break;
        }
        if (put == 0) {              // the system takes nothing more: the medium is full
            SetIoStatus(IoCode::DiskFull);
            break;
        }
        done += static_cast<std::int32_t>(put);
    }
    position_ += done;
    sizeSeen_ = std::max<std::int64_t>(sizeSeen_, position_);
    return done;
}

namespace {

// Errors by which the system says it cannot copy between these two files at all (other file systems,
// special files, an old kernel): the buffer does it from then on.
bool CopyNotSupported(int hostError)
{
    return hostError == EXDEV || hostError == EINVAL || hostError == ENOSYS || hostError == EOPNOTSUPP
        || hostError == EBADF;
}

}  // namespace

std::int32_t FileHandle::CopyInSystem(FileHandle& destination, std::int32_t count, bool& failed)
{
    std::int32_t done = 0;
    while (done < count) {
        off_t from = off_t(position_) + done;
        off_t to = off_t(destination.position_) + done;
        const ssize_t got = Sys().copy_file_range(fd_, &from, destination.fd_, &to, size_t(count - done), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (CopyNotSupported(errno))
                copyInSystem_ = false;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::int32_t>(got);
    }
    return done;
}

bool FileHandle::CopyBlock(FileHandle& destination, void* buffer, std::int32_t count, std::int32_t& n,
                           UnreadableBlock unreadable)
{
    const std::int64_t destinationSize = destination.sizeSeen_;
    const bool undoable = unreadable == UnreadableBlock::CallerOverwrites || destination.position_ >= destinationSize;
    const bool inSystem = fd_ >= 0 && destination.fd_ >= 0 && destination.writable_ && count > 0 && copyInSystem_
        && undoable
        && Sys().copy_file_range != nullptr && std::int64_t(position_) + count < kLimit
        && std::int64_t(destination.position_) + count < kLimit;
    std::int32_t copied = 0;   // what the system wrote of this block before the buffer took over
    if (inSystem) {
        bool failed = false;
        const std::int32_t done = CopyInSystem(destination, count, failed);
        // A copy that stops short where the size says there is more is not believed: some file systems
        // report nothing copied for files they cannot copy (sysfs, procfs). The buffer reads the block.
        const bool shortOfTheSize = done < count && std::int64_t(position_) + done < sizeSeen_;
        if (!failed && !shortOfTheSize) {
            position_ += done;
            lastReadFull_ = done == count;
            dataEnded_ = done < count;
            destination.position_ += done;
            destination.sizeSeen_ = std::max<std::int64_t>(destination.sizeSeen_, destination.position_);
            n = done;
            return true;
        }
        copied = done;
    }
    ReadQuiet(buffer, count, n);
    if (PeekIoStatus() != 0) {
        if (copied > 0 && unreadable == UnreadableBlock::WritesNothing)
            destination.CutBackTo(destinationSize, std::int64_t(destination.position_) + copied);
        return false;
    }
    destination.Write(buffer, n);
    return true;
}

std::int32_t FileHandle::CopyWholeBlocksInSystem(FileHandle& destination, std::int32_t count, std::int32_t block)
{
    const bool possible = fd_ >= 0 && destination.fd_ >= 0 && count > 0 && block > 0 && copyInSystem_
        && Sys().copy_file_range != nullptr && destination.position_ >= destination.sizeSeen_
        && std::int64_t(position_) + count < kLimit && std::int64_t(destination.position_) + count < kLimit;
    if (!possible)
        return 0;
    bool failed = false;
    const std::int32_t done = CopyInSystem(destination, count, failed);
    const std::int32_t whole = done / block * block;
    const std::int64_t keptEnd = std::int64_t(destination.position_) + whole;
    if (done > whole)
        destination.CutBackTo(keptEnd, std::int64_t(destination.position_) + done);
    position_ += whole;
    lastReadFull_ = whole == count;
    dataEnded_ = false;
    destination.position_ += whole;
    destination.sizeSeen_ = std::max<std::int64_t>(destination.sizeSeen_, destination.position_);
    return whole;
}

std::int32_t FileHandle::CopyWholeBlocksThroughBuffer(FileHandle& destination, void* buffer, std::int32_t count,
                                                       std::int32_t block)
{
    const bool possible = fd_ >= 0 && destination.fd_ >= 0 && destination.writable_ && count > 0 && block > 0
        && std::int64_t(destination.position_) + count <= destination.sizeSeen_
        && std::int64_t(position_) + count < kLimit;
    if (!possible)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    const int savedErrno = errno;
    std::int32_t got = 0;
    while (got < count) {
        const ssize_t read = Sys().pread(fd_, bytes + got, size_t(count - got), off_t(position_) + got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            // An unreadable block, or the end of the data: the blocks go one by one, which tell which.
            errno = savedErrno;
            return 0;
        }
        got += std::int32_t(read);
    }
    std::int32_t put = 0;
    while (put < count) {
        const ssize_t written = Sys().pwrite(destination.fd_, bytes + put, size_t(count - put),
                                             off_t(destination.position_) + put);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;   // the block where it stopped is written again on its own, which reports the failure
        put += std::int32_t(written);
    }
    errno = savedErrno;
    const std::int32_t whole = put / block * block;
    position_ += whole;
    lastReadFull_ = whole == count;
    dataEnded_ = false;
    destination.position_ += whole;
    return whole;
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
    if (fd_ < 0) {
        SetIoStatus(IoCode::FileNotOpen);
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (Sys().close(fd) != 0 && errno != EINTR)
        SetIoStatus(HostErrorCode(errno));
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

void FileHandle::Seek(std::int32_t position)
{
    SeekQuiet(position);
    RaiseIfIoFailed();
}

std::int32_t FileHandle::Position()
{
    const std::int32_t position = PositionQuiet();
    RaiseIfIoFailed();
    return position;
}

std::int32_t FileHandle::Size()
{
    const std::int32_t size = SizeQuiet();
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

std::int32_t FileHandle::Read(void* buffer, std::int32_t count)
{
    std::int32_t n = 0;
    ReadQuiet(buffer, count, n);
    RaiseIfIoFailed();
    return n;
}

std::int32_t FileHandle::Write(const void* buffer, std::int32_t count)
{
    const std::int32_t written = WriteQuiet(buffer, count);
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
    if ((info.st_mode & S_IWUSR) != 0)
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
    struct stat info {};
    if (!Exists(HostName(name), &info))
        return -1;
    return info.st_size;
}

}  // namespace tessevo
