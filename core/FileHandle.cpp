/*
 * Opens, reads, writes and closes files by descriptor, keeping the position in the handle and
 * handing it to ReadAt and WriteAt. The open forms all meet in OpenQuiet, and the quiet operations
 * after it pass through Ready, which turns a closed handle into FileNotOpen. Failures become
 * status codes through HostErrorCode, or through OpenFailureCode where a missing name must be told
 * from a missing folder. The functions on names at the end hand their outcome back as a return
 * value.
 */
#include "core/FileHandle.h"

#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tessevo {

namespace {

// Follows links, so a dangling link counts as missing, as does a name stat fails on for another
// reason, such as a folder that may not be searched.
bool Exists(const QByteArray& path, struct stat* info)
{
    return !path.isEmpty() && Sys().stat(path.constData(), info) == 0;
}

// ENOENT means a missing file when its folder exists, and a wrong path when the folder does not.
int OpenFailureCode(int hostError, const QString& name)
{
    // For "/data/x/new.bin" the folder "/data/x" is looked at: when it is missing the answer is
    // PathNotFound, when it is there ENOENT goes on to become FileNotFound. The error comes in by
    // value because the stat made here may overwrite errno.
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

}  // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        Sys().close(fd_);
}

bool FileHandle::Ready()
{
    if (fd_ >= 0)
        return true;
    SetIoStatus(IoCode::FileNotOpen);
    return false;
}

void FileHandle::Failed(const TransferResult& result) { SetIoStatus(HostErrorCode(result.error)); }

void FileHandle::Bind(const QString& name) { name_ = name; }

void FileHandle::OpenQuiet(OpenMode mode)
{
    if (fd_ >= 0)   // opening an open handle again first closes it
        Sys().close(fd_);
    // Reset before the attempt, so a failed open leaves the handle closed at position 0.
    fd_ = -1;
    position_ = 0;
    const bool create = mode == OpenMode::Create || mode == OpenMode::CreateNoLink;
    const bool noLink = mode == OpenMode::CreateNoLink;
    const bool readOnly = mode == OpenMode::ReadOnly;
    const QByteArray path = HostName(name_);
    struct stat info {};
    // Looked at without following a link where a link is refused: the open below refuses it then.
    const bool there = noLink ? !path.isEmpty() && Sys().lstat(path.constData(), &info) == 0 : Exists(path, &info);
    // This has to come before the open: O_TRUNC would already have emptied the file, and the
    // system would let a superuser open it despite its mode.
    if (create && there && IsReadOnlyFile(info)) {
        SetIoStatus(IoCode::AccessDenied);
        return;
    }
    // Reading only never waits at a fifo for a writer: it is refused below.
    int flags = readOnly ? O_RDONLY | O_NONBLOCK : O_RDWR;
    if (create)
        flags |= O_CREAT | O_TRUNC;
    if (noLink)
        flags |= O_NOFOLLOW;
    OpenedFile opened;
    if (const int error = OpenFile(path, flags, 0666, opened)) {
        // A link at the name is the layer's refusal, as a read-only file is, not a fault of the system.
        SetIoStatus(OpenFailureCode(noLink && error == ELOOP ? EACCES : error, name_));
        return;
    }
    const struct stat& found = opened.info;
    // Tested on what was really opened, as the name may have led elsewhere when it was looked at
    // above. fd_ is set only after this test, so a refused file never becomes the handle's. The
    // test for streams applies to read-only opening alone.
    if ((!readOnly && IsReadOnlyFile(found)) || S_ISDIR(found.st_mode) || (readOnly && IsStream(found))) {
        Sys().close(opened.fd);   // the system opens a folder for reading
        SetIoStatus(IoCode::AccessDenied);
        return;
    }
    fd_ = opened.fd;
    blockDevice_ = opened.IsBlockDevice();
    writable_ = !readOnly;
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
    const std::int64_t size = SizeOfOpen(fd_);
    // A returned 0 also stands for an empty file; only the pending status tells the two apart.
    if (size < 0) {
        SetIoStatus(HostErrorCode(errno));
        return 0;
    }
    return size;
}

bool FileHandle::EofQuiet()
{
    // A closed handle answers true, so a loop that reads until the end stops.
    if (!Ready())
        return true;
    return position_ >= SizeQuiet();   // a failed size query reads as the end
}

void FileHandle::ReadQuiet(void* buffer, std::int64_t count, std::int64_t& n)
{
    if (!Ready())
        return;
    if (count <= 0) {
        n = 0;
        return;
    }
    const TransferResult read = ReadAt(fd_, buffer, count, position_);
    // Bytes read before the error are not counted: the position stays, so the same range can be
    // asked for again.
    if (read.error != 0) {
        Failed(read);
        return;
    }
    position_ += read.done;
    n = read.done;
}

std::int64_t FileHandle::WriteQuiet(const void* buffer, std::int64_t count)
{
    if (!Ready())
        return 0;
    if (count <= 0)
        return 0;
    // Tested after the count, so an empty write succeeds even on a read-only handle.
    if (!writable_) {
        SetIoStatus(IoCode::AccessDenied);
        return 0;
    }
    // Unlike a read, a failed write still counts its partial work: at position 1000, an error
    // after 512 of 4096 bytes sets the status, moves the position to 1512 and returns 512.
    const TransferResult written = WriteAt(fd_, buffer, count, position_);
    if (written.error != 0)
        Failed(written);
    position_ += written.done;
    return written.done;
}

void FileHandle::CloseQuiet()
{
    if (!Ready())
        return;
    // The handle forgets the descriptor before closing it, so after a failure the destructor
    // cannot close the same number again, which may by then belong to another file. EINTR is no
    // failure here, since Linux has released the descriptor by then.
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

bool FileHandle::Eof()
{
    const bool eof = EofQuiet();
    RaiseIfIoFailed();
    return eof;
}

std::int64_t FileHandle::Read(void* buffer, std::int64_t count)
{
    // Must start at 0, because ReadQuiet leaves n untouched on failure.
    std::int64_t n = 0;
    ReadQuiet(buffer, count, n);
    RaiseIfIoFailed();
    return n;
}

std::int64_t FileHandle::Write(const void* buffer, std::int64_t count)
{
    // When this throws, the count is lost with the exception, but Tell still shows how far the
    // write got.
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
    // An empty name never reaches stat, so errno would be stale; ENOENT stands in and gives
    // FileNotFound.
    if (path.isEmpty() || Sys().stat(path.constData(), &info) != 0)
        return OpenFailureCode(path.isEmpty() ? ENOENT : errno, name);
    if (!S_ISREG(info.st_mode))   // folders and devices keep their permissions
        return IoCode::AccessDenied;
    if (!IsReadOnlyFile(info))
        return 0;
    // The mask keeps the permission bits and drops the file type held in st_mode: a file with mode
    // 0444 becomes 0644.
    if (Sys().chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR) != 0)
        return HostErrorCode(errno);
    return 0;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat infoA {}, infoB {};
    if (!Exists(HostName(a), &infoA) || !Exists(HostName(b), &infoB))
        return false;
    // An inode number is unique only within its device, so both must match. Two hard links to one
    // file therefore count as the same.
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

int MakePrivateFolder(const QString& path)
{
    QByteArray host = HostName(path);
    // Stopping at one character keeps "/" itself from becoming empty.
    while (host.size() > 1 && host.endsWith('/'))   // "name/" would have the system follow a link
        host.chop(1);
    if (host.isEmpty())
        return IoCode::PathNotFound;
    // Creating first, instead of looking first, lets the system decide in one step whether the
    // name was free.
    if (Sys().mkdir(host.constData(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return OpenFailureCode(errno, path);
    struct stat info {};
    if (Sys().lstat(host.constData(), &info) != 0)
        return HostErrorCode(errno);
    // A link fails S_ISDIR because lstat describes the link itself. For a folder of this user,
    // mode 0755 passes and 0775 is refused, as the group may write there.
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
    OpenedFile opened;
    // A disk has to be opened to be measured, so one this user may not read gives -1.
    if (OpenFile(host, O_RDONLY | O_NONBLOCK, 0, opened) != 0)
        return -1;
    Sys().close(opened.fd);
    return opened.size;
}

}  // namespace tessevo

namespace tessevo {

// Links are followed: a link to a fifo is Fifo, a dangling one Missing. A socket ends as Other.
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
