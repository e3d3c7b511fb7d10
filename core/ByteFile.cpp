#include "core/ByteFile.h"

#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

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
constexpr int kMaxFileName = 255;           // bytes of one name in a folder (NAME_MAX)
constexpr char kTemporaryMark[] = ".tmp";   // a backup's temporary copy: ".disk.bak.tmpXXXXXX"
constexpr int kRandomLetters = 6;
constexpr char kUnfinishedMark[] = ".unfinished";   // beside the backup: ".disk.bak.unfinished"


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
// ENOSPC with noRoom set, before anything is copied, when the file system of `to` has not the room for
// the data.
int CopyFile(int from, int to, std::int64_t size, bool& noRoom)
{
    noRoom = false;
    if (size > 0 && Sys().clone_file(to, from) == 0)
        return 0;
    const auto parts = DataParts(from, size);
    std::int64_t data = 0;
    for (const auto& [start, end] : parts)
        data += end - start;
    struct statvfs room {};
    if (data > 0 && Sys().fstatvfs(to, &room) == 0 &&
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
// letters or digits filled in by OpenTemporary. A very long name is cut so the whole stays within the
// 255 bytes a file name may have.
QByteArray TemporaryName(const QByteArray& backupPath)
{
    const qsizetype slash = backupPath.lastIndexOf('/');
    const QByteArray folder = backupPath.left(slash + 1);
    const QByteArray file = backupPath.mid(slash + 1).left(kMaxFileName - 1 - int(sizeof(kTemporaryMark) - 1) - kRandomLetters);
    return folder + '.' + file + kTemporaryMark + QByteArray(kRandomLetters, 'X');
}

// Creates the temporary file, never through a link and never an existing file: the six last letters of
// name are drawn again while the name is taken. The descriptor, or -1 with errno.
int OpenTemporary(QByteArray& name, mode_t mode)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = name.size() - kRandomLetters; i < name.size(); ++i)
            name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        OpenedFile opened;
        const int error = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, opened);
        if (error == 0)
            return opened.fd;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}


// Flushes the folder that holds path, so a name just made or renamed there survives a power cut.
// 0, or the errno of the failure.
int SyncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    OpenedFile opened;
    if (const int error = OpenFile(folder, O_RDONLY | O_DIRECTORY, 0, opened))
        return error;
    const int fd = opened.fd;
    Descriptor dir(fd);
    // Some file systems keep no folder to flush; that is no failure of the save.
    if (Sys().fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return errno;
    return dir.Close();
}

// Removes the temporary copies a backup copy killed on its way left beside the backup: hidden plain
// files of this user named as TemporaryName names them (the same stem, six letters or digits).
void RemoveLeftOverCopies(const QByteArray& temporaryPattern)
{
    const qsizetype slash = temporaryPattern.lastIndexOf('/');
    const QString folder = QFile::decodeName(slash < 0 ? QByteArray(".") : temporaryPattern.left(slash + 1));
    const QByteArray stem = temporaryPattern.mid(slash + 1).chopped(kRandomLetters);
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setNameFilters({QFile::decodeName(stem) + QString(kRandomLetters, u'?')});
    for (const QString& entry : dir.entryList()) {
        const QByteArray path = temporaryPattern.left(slash + 1) + QFile::encodeName(entry);
        struct stat info {};
        if (Sys().lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            Sys().unlink(path.constData());
    }
}

// Puts the unfinished mark at markPath, holding the name of the file being saved, on the medium with
// its folder. 0, or the errno of the failure.
int WriteMark(const QByteArray& markPath, const QByteArray& fileName)
{
    OpenedFile opened;
    if (const int error = OpenFile(markPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600, opened))
        return error == ELOOP ? EACCES : error;
    const int fd = opened.fd;
    Descriptor mark(fd);
    const QByteArray text = fileName + '\n';
    if (const int error = WriteFully(fd, reinterpret_cast<const std::uint8_t*>(text.constData()), text.size(), 0))
        return error;
    if (Sys().fsync(fd) != 0)
        return errno;
    if (const int error = mark.Close())
        return error;
    return SyncFolderOf(markPath);
}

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

QString BackupName(const QString& name, const QString& extension)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot that begins the file's name (".profile") starts no extension.
    if (dot > slash + 1)
        return name.left(dot) + extension;
    return name + extension;
}

void CopyToBackup(const QString& name, const QString& backupName)
{
    OpenedFile opened;
    if (const int error = OpenFile(HostName(name), O_RDONLY, 0, opened))
        ThrowHostError(error);
    const int fromFd = opened.fd;
    Descriptor from(fromFd);
    const struct stat& info = opened.info;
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
    RemoveLeftOverCopies(temporary);
    const int toFd = OpenTemporary(temporary, info.st_mode & 0777);
    if (toFd < 0)
        ThrowHostError(errno);
    Descriptor to(toFd);
    bool noRoom = false;
    int error = CopyFile(fromFd, toFd, info.st_size, noRoom);
    // On the medium before the file is touched: after a power cut the backup is whole or not there.
    if (error == 0 && Sys().fsync(toFd) != 0)
        error = errno;
    const int closeError = to.Close();
    if (error == 0)
        error = closeError;
    if (error == 0 && Sys().rename(temporary.constData(), backupPath.constData()) != 0)
        error = errno;
    if (error != 0) {
        // An incomplete copy would pass for a backup: it goes, and the save stops before writing.
        Sys().unlink(temporary.constData());
        if (noRoom)
            throw IoError(IoCode::NoRoomForBackup);
        ThrowHostError(error);
    }
    if (const int folderError = SyncFolderOf(backupPath))
        ThrowHostError(folderError);
}

QString UnfinishedMarkName(const QString& backupName)
{
    const qsizetype slash = backupName.lastIndexOf(u'/');
    return backupName.left(slash + 1) + u'.' + backupName.mid(slash + 1) + QLatin1String(kUnfinishedMark);
}

QString UnfinishedSaveOf(const QString& backupName)
{
    const QByteArray mark = HostName(UnfinishedMarkName(backupName));
    OpenedFile opened;
    if (const int error = OpenFile(mark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, opened))
        return error == ENOENT ? QString() : QStringLiteral("?");
    const int fd = opened.fd;
    Descriptor file(fd);
    std::uint8_t text[4096];
    const std::int64_t got = ReadFully(fd, text, sizeof text, 0);
    if (got <= 0)
        return QStringLiteral("?");
    return QFile::decodeName(QByteArray(reinterpret_cast<const char*>(text), qsizetype(got))).trimmed();
}

void PutUnfinishedMark(const QString& backupName, const QString& fileName)
{
    if (const int error = WriteMark(HostName(UnfinishedMarkName(backupName)), HostName(fileName)))
        ThrowHostError(error);
}

void RemoveUnfinishedMark(const QString& backupName) { Sys().unlink(HostName(UnfinishedMarkName(backupName)).constData()); }

void RemoveLeftOverBackupCopies(const QString& backupName) { RemoveLeftOverCopies(TemporaryName(HostName(backupName))); }

}  // namespace tessevo
