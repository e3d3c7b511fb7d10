#include "core/ByteFile.h"

#include "core/FileHandle.h"
#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tessevo {

namespace {

constexpr std::int64_t kCopyBlock = std::int64_t(1) << 20;   // the last resort of the backup copy
constexpr char kTemporaryMark[] = ".tmp";   // a backup's temporary copy: ".disk.bak.tmpXXXXXX"
constexpr char kUnfinishedMark[] = ".unfinished";   // beside the backup: ".disk.bak.unfinished"
constexpr int kLongestMark = 4096;          // a mark holds one name


[[noreturn]] void ThrowHostError(int hostError)
{
    throw IoError(HostErrorCode(hostError != 0 ? hostError : EIO));
}

// Closes a descriptor when it goes out of scope; Close() reports the close's own failure.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            Sys().close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Release() { fd_ = -1; }   // kept open by whoever took it
    // 0, or the errno of a failed close.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (Sys().close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int fd_;
};

// The file layer's read loop: how many came (fewer only at the end of the data), or -1 with errno.
std::int64_t ReadFully(int fd, std::uint8_t* into, std::int64_t count, std::int64_t offset)
{
    const TransferResult result = ReadAt(fd, into, count, offset);
    if (result.error != 0) {
        errno = result.error;
        return -1;
    }
    return result.done;
}

// The file layer's write loop: 0, or the errno of the failure.
int WriteFully(int fd, const std::uint8_t* from, std::int64_t count, std::int64_t offset)
{
    return WriteAt(fd, from, count, offset).error;
}

// Copies the bytes [start, end) of one descriptor to the same place of another, inside the system where
// it can (the file layer's one system-copy loop), else through a buffer. Data that end before end stop
// the copy there (ended). 0, or the errno of the failure.
int CopyRange(int from, int to, std::int64_t start, std::int64_t end, bool& ended)
{
    ended = false;
    const TransferResult copied = CopyInSystem(from, start, to, start, end - start);
    if (copied.error == 0 && !copied.ended)
        return 0;
    // Where the system cannot copy between these two files, or copies nothing more where the size said
    // there is more (a file cut short meanwhile, one that holds less than its size says, or a file
    // system that will not copy such a file), the buffer reads on from where it stopped, and tells which.
    if (copied.error != 0 && !SystemCannotCopyHere(copied.error))
        return copied.error;
    std::int64_t in = start + copied.done;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kCopyBlock));
    while (in < end) {
        const std::int64_t got = ReadFully(from, block.data(), std::min<std::int64_t>(end - in, kCopyBlock), in);
        if (got < 0)
            return errno;
        if (got == 0) {
            ended = true;   // the end of the file's data: the backup holds all the file holds
            return 0;
        }
        if (const int error = WriteFully(to, block.data(), got, in))
            return error;
        in += got;
    }
    return 0;
}

// The parts of a file that hold data, as (start, end) pairs, from the system's map of its holes; the
// whole file as one part where the system keeps no such map.
std::vector<std::pair<std::int64_t, std::int64_t>> DataParts(int fd, std::int64_t size)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> parts;
    for (std::int64_t at = 0; at < size;) {
        const off_t data = Sys().lseek(fd, off_t(at), SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO)   // no map of holes here: all of it is data
                parts = {{0, size}};
            break;                // ENXIO: nothing but a hole from here on
        }
        off_t hole = Sys().lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = off_t(size);
        if (data >= size)
            break;
        parts.emplace_back(data, hole);
        at = hole;
    }
    return parts;
}

// Copies a file of size bytes from one descriptor to another: a clone where the file system shares
// blocks, else its data parts only, so its holes stay holes (the copy of a sparse 1 TiB disk image takes
// what its data take). Data that end before size end the copy there. 0, or the errno of the failure;
// ENOSPC with noRoom set, before anything is copied, when the file system of `to` says it has not the
// room for the data.
int CopyFile(int from, int to, std::int64_t size, bool& noRoom)
{
    noRoom = false;
    if (size > 0 && Sys().clone_file(to, from) == 0)
        return 0;
    const auto parts = DataParts(from, size);
    std::int64_t data = 0;
    for (const auto& [start, end] : parts)
        data += end - start;
    // A file system whose total is 0 blocks says nothing of its room (FUSE without statfs): the copy
    // is tried, and a full disk is met by its writes.
    struct statvfs room {};
    if (data > 0 && Sys().fstatvfs(to, &room) == 0 && room.f_blocks > 0 &&
        std::uint64_t(data) > std::uint64_t(room.f_bavail) * std::uint64_t(room.f_frsize)) {
        noRoom = true;
        return ENOSPC;
    }
    for (const auto& [start, end] : parts) {
        bool ended = false;
        if (const int error = CopyRange(from, to, start, end, ended))
            return error;
        if (ended)
            return 0;
    }
    // A hole at the end is the copy's size, not written.
    if (size > 0 && Sys().ftruncate(to, off_t(size)) != 0)
        return errno;
    return 0;
}

// The name of the temporary copy a backup is made in: hidden, beside it, ".disk.bak.tmp" and six random
// letters or digits, fitted within a name's 255 bytes as every name the program makes is.
QByteArray TemporaryName(const QByteArray& backupPath) { return TemporaryNameBeside(backupPath, kTemporaryMark); }

// The bytes of a file opened for reading, read where they are asked for.
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { Sys().close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::int64_t ReadAt(std::int64_t offset, std::uint8_t* into, std::int64_t count) override
    {
        return ReadFully(fd_, into, count, offset);
    }
    bool Look(struct stat& info) override { return Sys().fstat(fd_, &info) == 0; }

private:
    int fd_;
};

// 0 when a sector of the file's first page (or of the whole file, when smaller) can be read, else the
// errno of the reads.
int FirstPageUnreadable(ByteSource& source, std::int64_t size, std::int64_t firstPage, std::int64_t sector)
{
    const std::int64_t length = std::min(firstPage, size);
    if (length <= 0)
        return 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (source.ReadAt(0, bytes.data(), length) >= 0)
        return 0;
    int error = errno;
    for (std::int64_t at = 0; at < length; at += sector) {
        if (source.ReadAt(at, bytes.data() + at, std::min(sector, length - at)) >= 0)
            return 0;
        error = errno;
    }
    return error != 0 ? error : EIO;
}

}  // namespace

FileState FileStateOf(const struct stat& info)
{
    FileState state;
    state.known = true;
    state.device = std::uint64_t(info.st_dev);
    state.inode = std::uint64_t(info.st_ino);
    state.size = info.st_size;
    state.modifiedSeconds = info.st_mtim.tv_sec;
    state.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return state;
}

bool ContentMayDiffer(const FileState& a, const FileState& b)
{
    return a.size != b.size || a.modifiedSeconds != b.modifiedSeconds || a.modifiedNanoseconds != b.modifiedNanoseconds;
}

int OpenBytes(const QString& name, std::int64_t firstPage, std::int64_t sector, OpenedBytes& result)
{
    const QByteArray path = HostName(name);
    // Without waiting: a named pipe would hold the open until someone writes to it.
    OpenedFile opened;
    if (const int error = OpenFile(path, O_RDONLY | O_NONBLOCK, 0, opened))
        return error;
    const int fd = opened.fd;
    Descriptor file(fd);
    // A plain file or a disk (a block device, sized by the device) has bytes to show; a folder, a pipe or
    // a character device is no file to edit here.
    const struct stat& info = opened.info;
    const std::int64_t size = opened.size;
    if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode))
        return EACCES;
    // A file of which not one sector at its start can be read is said so at once (a medium that gives
    // nothing, the page file of a failing disk).
    auto source = std::make_unique<FileSource>(fd);
    file.Release();
    if (const int error = FirstPageUnreadable(*source, size, firstPage, sector))
        return error;
    result.source = std::move(source);
    result.size = size;
    result.state = FileStateOf(info);
    result.isDevice = S_ISBLK(info.st_mode);
    return 0;
}

namespace {

// Writes the data's bytes [start, end) at the same place of fd; 0, or the errno (EIO for bytes that
// cannot be read).
int WriteRange(int fd, std::int64_t start, std::int64_t end, const ByteReader& read)
{
    std::vector<std::uint8_t> block(std::size_t(std::min(kCopyBlock, std::max<std::int64_t>(end - start, 0))));
    for (std::int64_t at = start; at < end;) {
        const std::int64_t n = std::min<std::int64_t>(std::int64_t(block.size()), end - at);
        if (!read(at, n, block.data()))
            return EIO;   // what could not be read is never written as if it were zeros
        if (const int error = WriteFully(fd, block.data(), n, at))
            return error;
        at += n;
    }
    return 0;
}

}  // namespace

FileState WritableFileState(const QString& name)
{
    struct stat info {};
    if (Sys().stat(HostName(name).constData(), &info) != 0)
        ThrowHostError(errno);
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    return FileStateOf(info);
}

void WriteRangesInPlace(const QString& name, const FileState& expected, const std::map<std::int64_t, std::int64_t>& ranges,
                        std::int64_t size, const ByteReader& read, FileState& after, bool& touched)
{
    touched = false;
    // Without O_CREAT: a vanished file is reported, never made anew.
    OpenedFile opened;
    if (const int error = OpenFile(HostName(name), O_WRONLY | O_NONBLOCK, 0, opened))
        ThrowHostError(error);
    const int fd = opened.fd;
    Descriptor file(fd);
    struct stat info = opened.info;
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    if (!(FileStateOf(info) == expected))   // replaced or written between the look and the open
        throw IoError(IoCode::ChangedElsewhere);
    touched = true;
    // Once written to, the file is as this program left it, whatever fails next: what it is now on
    // disk is noted, so a retry does not take the program's own write for another program's.
    auto fail = [&](int error) {
        struct stat now {};
        if (Sys().fstat(fd, &now) == 0)
            after = FileStateOf(now);
        ThrowHostError(error);
    };
    for (const auto& [start, end] : ranges) {
        if (const int error = WriteRange(fd, start, end, read))
            fail(error);
    }
    // A file that held less than its size when it was read (some network and FUSE file systems) ends
    // where its data ended, as a write of every byte leaves it.
    if (info.st_size > size && Sys().ftruncate(fd, off_t(size)) != 0)
        fail(errno);
    if (Sys().fsync(fd) != 0)
        fail(errno);
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    after = FileStateOf(info);
    if (const int error = file.Close())
        ThrowHostError(error);
}

void WriteWholeFile(const QString& name, std::int64_t size, const ByteReader& read)
{
    // A read-only file takes no write.
    struct stat info {};
    if (Sys().stat(HostName(name).constData(), &info) == 0 && IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    // Without O_TRUNC, so an existing file keeps its inode. Nor waits for the reader of a named pipe:
    // without one the open fails at once.
    OpenedFile opened;
    if (const int error = OpenFile(HostName(name), O_WRONLY | O_NONBLOCK | O_CREAT, 0666, opened))
        ThrowHostError(error);
    const int fd = opened.fd;
    Descriptor file(fd);
    info = opened.info;
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    if (const int error = WriteRange(fd, 0, size, read))
        ThrowHostError(error);
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    if (info.st_size > size && Sys().ftruncate(fd, off_t(size)) != 0)
        ThrowHostError(errno);
    if (const int error = file.Close())
        ThrowHostError(error);
}

// ---- The backup and the mark ----

namespace {

// folder + the file's name made of prefix, stem and suffix, fitted within a name's 255 bytes.
QString FittedName(const QString& folder, const QString& prefix, const QString& stem, const QString& suffix,
                   const QString& whole)
{
    return folder + QFile::decodeName(FittedFileName(HostName(prefix), HostName(stem), HostName(suffix), HostName(whole)));
}

// The folder part of a name, with its slash ("" for a bare name).
QString FolderOf(const QString& name) { return name.left(name.lastIndexOf(u'/') + 1); }

}  // namespace

QString BackupName(const QString& name, const QString& extension) { return BackupSlotName(name, extension, 0); }

QString BackupSlotName(const QString& name, const QString& extension, int slot)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot that begins the file's name (".profile") starts no extension.
    const QString stem = name.mid(slash + 1, dot > slash + 1 ? dot - slash - 1 : -1);
    const QString suffix = slot == 0 ? extension : extension + QStringLiteral("~%1").arg(slot + 1);
    return FittedName(FolderOf(name), QString(), stem, suffix, name.mid(slash + 1));
}

QString UnfinishedMarkName(const QString& backupName)
{
    const QString file = backupName.mid(backupName.lastIndexOf(u'/') + 1);
    return FittedName(FolderOf(backupName), QStringLiteral("."), file, QLatin1String(kUnfinishedMark), file);
}

UnfinishedMark ReadUnfinishedMark(const QString& backupName)
{
    UnfinishedMark mark;
    const QByteArray path = HostName(UnfinishedMarkName(backupName));
    mark.holds = WhatNameHolds(path);
    if (mark.holds == NameHolds::Nothing)
        return mark;
    mark.state = UnfinishedMark::State::Foreign;
    if (mark.holds != NameHolds::PlainFile)
        return mark;   // only looked at: a fifo is never opened, a link never followed
    OpenedFile opened;
    if (OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, opened) != 0)
        return mark;
    Descriptor file(opened.fd);
    if (!S_ISREG(opened.info.st_mode) || opened.info.st_nlink != 1)
        return mark;   // something else took the name meanwhile
    std::vector<std::uint8_t> text(kLongestMark + 1);
    const std::int64_t got = ReadFully(opened.fd, text.data(), std::int64_t(text.size()), 0);
    // A mark is one name and a line end, written whole before it takes its name.
    if (got < 2 || got > kLongestMark || text[std::size_t(got - 1)] != '\n')
        return mark;
    const QByteArray name(reinterpret_cast<const char*>(text.data()), qsizetype(got - 1));
    if (name.contains('\n') || name.contains('\0'))
        return mark;
    mark.state = UnfinishedMark::State::Names;
    mark.file = QFile::decodeName(name);
    return mark;
}

bool MarkNames(const UnfinishedMark& mark, const QString& name)
{
    return mark.state == UnfinishedMark::State::Names && (mark.file == name || IsSameFile(mark.file, name));
}

BackupHold::~BackupHold()
{
    if (fd_ >= 0)
        Sys().close(fd_);
}

BackupHold& BackupHold::operator=(BackupHold&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            Sys().close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

BackupPlace ChooseBackupPlace(const QString& name, const QString& extension)
{
    // A backup that a save of this file cut short left is kept first, under whichever name it took.
    // Each name's mark is read once, for this look and the choice below.
    UnfinishedMark marks[kBackupSlots];
    for (int slot = 0; slot < kBackupSlots; ++slot) {
        const QString backup = BackupSlotName(name, extension, slot);
        marks[slot] = ReadUnfinishedMark(backup);
        if (!MarkNames(marks[slot], name))
            continue;
        const NameHolds holds = WhatNameHolds(HostName(backup));
        if (holds == NameHolds::PlainFile || holds == NameHolds::LinkedFile) {
            BackupPlace place;
            place.backup = backup;
            place.kept = true;
            return place;
        }
    }
    BackupPlace place;
    for (int slot = 0; slot < kBackupSlots; ++slot) {
        const QString backup = BackupSlotName(name, extension, slot);
        const QByteArray path = HostName(backup);
        const UnfinishedMark& mark = marks[slot];
        BackupPlace::Reason reason = BackupPlace::Reason::None;
        if (mark.state == UnfinishedMark::State::Foreign)
            reason = BackupPlace::Reason::ForeignMark;
        else if (mark.state == UnfinishedMark::State::Names && !MarkNames(mark, name))
            reason = BackupPlace::Reason::AnotherFilesMark;
        else if (HeldInUse(path))
            reason = BackupPlace::Reason::InUse;
        if (reason == BackupPlace::Reason::None) {
            place.backup = backup;
            return place;
        }
        if (place.reason == BackupPlace::Reason::None) {
            place.reason = reason;
            place.passedOver = backup;
            place.passedOverExists = WhatNameHolds(path) != NameHolds::Nothing;
            place.mark = mark;
        }
    }
    throw IoError(IoCode::NoBackupName);
}

QStringList UnfinishedBackupsOf(const QString& name, const QString& extension)
{
    QStringList backups;
    for (int slot = 0; slot < kBackupSlots; ++slot) {
        const QString backup = BackupSlotName(name, extension, slot);
        // A backup another opening holds is that opening's save under way, not one cut short.
        const QByteArray path = HostName(backup);
        if (MarkNames(ReadUnfinishedMark(backup), name) && WhatNameHolds(path) != NameHolds::Nothing && !HeldInUse(path))
            backups << backup;
    }
    return backups;
}

BackupHold CopyToBackup(const QString& name, const QString& backupName, const FileState& expected)
{
    // Without waiting, should a fifo have taken the file's name since it was looked at.
    OpenedFile opened;
    if (const int error = OpenFile(HostName(name), O_RDONLY | O_NONBLOCK, 0, opened))
        ThrowHostError(error);
    const int fromFd = opened.fd;
    Descriptor from(fromFd);
    const struct stat& info = opened.info;
    if (!S_ISREG(info.st_mode))
        throw IoError(IoCode::AccessDenied);
    const QByteArray backupPath = HostName(backupName);
    // What stands at the backup's name now, not followed. The file itself (a name that already ends in
    // the extension, or reached through a link or a hard link) is refused: the new backup would take its
    // name, and the save would then overwrite the only copy of the old bytes. A folder, a pipe or a
    // device is refused too: only a plain file takes a backup. A link is simply replaced, never followed.
    struct stat existing {};
    if (Sys().lstat(backupPath.constData(), &existing) == 0) {
        const bool itself = existing.st_dev == info.st_dev && existing.st_ino == info.st_ino;
        if (itself || !(S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)))
            throw IoError(IoCode::AccessDenied);
    } else if (errno != ENOENT) {
        ThrowHostError(errno);
    }
    // The copy goes into a new file beside the backup's name and takes that name only once complete: an
    // older backup stays whole until then, and whatever the name was linked to is never written. The new
    // file has the file's own permission bits, so private bytes stay private.
    QByteArray temporary = TemporaryName(backupPath);
    RemoveLeftOverTemporaries(temporary);
    const int toFd = OpenTemporary(temporary, info.st_mode & 0777);
    if (toFd < 0)
        ThrowHostError(errno);
    Descriptor to(toFd);
    bool noRoom = false;
    bool changed = false;
    bool taken = false;
    int error = CopyFile(fromFd, toFd, info.st_size, noRoom);
    // On the medium before the file is touched: after a power cut the backup is whole or not there.
    if (error == 0 && Sys().fsync(toFd) != 0)
        error = errno;
    // A copy of a file another program wrote meanwhile may hold part of each version: no backup.
    struct stat now {};
    if (error == 0 && expected.known && Sys().fstat(fromFd, &now) == 0 && !(FileStateOf(now) == expected))
        changed = true;
    // The hold is taken on the copy before its name changes, so it is never without one.
    int holdFd = -1;
    OpenedFile held;
    if (error == 0 && !changed && OpenFile(temporary, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, held) == 0) {
        holdFd = held.fd;
        MarkInUse(holdFd);
    }
    BackupHold hold(holdFd);
    const int closeError = to.Close();
    if (error == 0)
        error = closeError;
    // Another opening of the file made its backup under this name while this one copied: it stays.
    if (error == 0 && !changed && HeldInUse(backupPath))
        taken = true;
    if (error == 0 && !changed && !taken && Sys().rename(temporary.constData(), backupPath.constData()) != 0)
        error = errno;
    if (error != 0 || changed || taken) {
        // An incomplete copy would pass for a backup: it goes, and the save stops before writing.
        Sys().unlink(temporary.constData());
        if (changed)
            throw IoError(IoCode::ChangedElsewhere);
        if (taken)
            throw IoError(IoCode::SharingViolation);
        if (noRoom)
            throw IoError(IoCode::NoRoomForBackup);
        ThrowHostError(error);
    }
    if (const int folderError = SyncFolderOf(backupPath))
        ThrowHostError(folderError);
    return hold;
}

FileState PutUnfinishedMark(const QString& backupName, const QString& fileName)
{
    struct stat made {};
    if (const int error = PutNewFile(UnfinishedMarkName(backupName), HostName(fileName) + '\n', 0600, nullptr, &made))
        ThrowHostError(error);
    return FileStateOf(made);
}

void RemoveUnfinishedMark(const QString& backupName, const FileState& put)
{
    const QByteArray path = HostName(UnfinishedMarkName(backupName));
    struct stat info {};
    // Only the mark this save put: another opening's mark that took the name since is its own to remove.
    if (Sys().lstat(path.constData(), &info) == 0 && std::uint64_t(info.st_dev) == put.device
        && std::uint64_t(info.st_ino) == put.inode)
        Sys().unlink(path.constData());
}

void RemoveLeftOverBackupCopies(const QString& backupName) { RemoveLeftOverTemporaries(TemporaryName(HostName(backupName))); }

}  // namespace tessevo
