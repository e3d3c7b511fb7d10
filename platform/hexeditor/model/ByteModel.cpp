#include "platform/hexeditor/model/ByteModel.h"

#include "core/FileRules.h"
#include "core/IoStatus.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"
#include "platform/hexeditor/model/FindPattern.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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
// it can (copy_file_range), else through a buffer. Data that end before end stop the copy there (ended).
// 0, or the errno of the failure.
int CopyRange(int from, int to, std::int64_t start, std::int64_t end, bool& ended)
{
    ended = false;
    off_t in = off_t(start), out = off_t(start);
    bool inSystem = true;
    while (inSystem && in < end) {
        const ssize_t copied = Sys().copy_file_range(from, &in, to, &out, size_t(std::min<std::int64_t>(end - in, kLargestCall)), 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            // The system cannot copy between these two files: the buffer does it, from where it stopped.
            if (SystemCannotCopyHere(errno)) {
                inSystem = false;
                break;
            }
            return errno;
        }
        if (copied == 0) {
            // Nothing more where the size said there is more: the end of the file's data (a file cut
            // short meanwhile, or one that holds less than its size says), or a file system that will
            // not copy such a file. The buffer reads on from here, and tells which.
            inSystem = false;
            break;
        }
    }
    if (inSystem)
        return 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kCopyBlock));
    while (in < end) {
        const std::int64_t got = ReadFully(from, block.data(), std::min<std::int64_t>(end - in, kCopyBlock), in);
        if (got < 0)
            return errno;
        if (got == 0) {
            ended = true;   // the end of the file's data: the backup holds all the file holds
            return 0;
        }
        if (const int error = WriteFully(to, block.data(), got, out))
            return error;
        in += got;
        out += got;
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
        const int fd = Sys().open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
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
    const int fd = Sys().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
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
    const int fd = Sys().open(markPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ELOOP ? EACCES : errno;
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
int FirstPageUnreadable(ByteSource& source, std::int64_t size)
{
    const std::int64_t length = std::min(ByteModel::kPageSize, size);
    if (length <= 0)
        return 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (source.ReadAt(0, bytes.data(), length) >= 0)
        return 0;
    int error = errno;
    for (std::int64_t at = 0; at < length; at += ByteModel::kSectorSize) {
        if (source.ReadAt(at, bytes.data() + at, std::min(ByteModel::kSectorSize, length - at)) >= 0)
            return 0;
        error = errno;
    }
    return error != 0 ? error : EIO;
}

// Reads of a search are this large (and a little more, for a match across two of them).
constexpr std::int64_t kSearchBlock = std::int64_t(4) << 20;
// A read this large or larger goes straight into the caller's buffer, by-passing the page cache.
constexpr std::int64_t kDirectRead = std::int64_t(1) << 20;
// Saves into another file go through a buffer of this size.
constexpr std::int64_t kWriteBlock = std::int64_t(1) << 20;

}  // namespace

// ---- ByteRanges ----

void ByteRanges::Add(std::int64_t start, std::int64_t end)
{
    if (start >= end)
        return;
    // Take in every range that overlaps or touches [start, end).
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin()) {
        auto before = std::prev(it);
        if (before->second >= start)
            it = before;
    }
    while (it != ranges_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

bool ByteRanges::Contains(std::int64_t offset) const
{
    auto it = ranges_.upper_bound(offset);
    if (it == ranges_.begin())
        return false;
    return std::prev(it)->second > offset;
}

// ---- Files ----

bool ByteModel::Load(const QString& name, int* hostError)
{
    auto refuse = [hostError](int error) {
        if (hostError)
            *hostError = error != 0 ? error : EIO;
        return false;
    };
    const QByteArray path = HostName(name);
    if (path.isEmpty())
        return refuse(ENOENT);
    // Without waiting: a named pipe would hold the open until someone writes to it.
    const int fd = Sys().open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0)
        return refuse(errno);
    Descriptor file(fd);
    // A plain file or a disk (a block device, sized by the device) has bytes to show; a folder, a pipe or
    // a character device is no file to edit here.
    struct stat info {};
    if (Sys().fstat(fd, &info) != 0)
        return refuse(errno);
    std::int64_t size = info.st_size;
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        int sector = 0;
        if (Sys().block_device_size(fd, &bytes, &sector) != 0)
            return refuse(errno);
        size = std::int64_t(bytes);
    } else if (!S_ISREG(info.st_mode)) {
        return refuse(EACCES);
    }
    // A file of which not one sector at its start can be read is said so at once (a medium that gives
    // nothing, the page file of a failing disk): the editor goes on showing what it held.
    auto source = std::make_unique<FileSource>(fd);
    file.Release();
    if (const int error = FirstPageUnreadable(*source, size))
        return refuse(error);
    LoadFrom(std::move(source), size, name);
    disk_ = DiskStateOf(info);
    isDevice_ = S_ISBLK(info.st_mode);
    return true;
}

void ByteModel::LoadFrom(std::unique_ptr<ByteSource> source, std::int64_t size, const QString& name)
{
    source_ = std::move(source);
    size_ = std::max<std::int64_t>(size, 0);
    fileName_ = name;
    pages_.clear();
    uses_.clear();
    unreadable_.Clear();
    overlay_.clear();
    disk_ = {};
    isDevice_ = false;
    backupTaken_ = false;
    ownMark_ = false;
    mayBeMixed_ = false;
    changedOnDisk_ = false;
    ++changeCount_;
    history_.clear();
    done_ = savedAt_ = 0;
    lostMarks_.Clear();
    marks_.Clear();
}

QString ByteModel::BackupName(const QString& name, const QString& extension)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot that begins the file's name (".profile") starts no extension.
    if (dot > slash + 1)
        return name.left(dot) + extension;
    return name + extension;
}

void ByteModel::CopyToBackup(const QString& name, const QString& backupName)
{
    const int fromFd = Sys().open(HostName(name).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fromFd < 0)
        ThrowHostError(errno);
    Descriptor from(fromFd);
    struct stat info {};
    if (Sys().fstat(fromFd, &info) != 0)
        ThrowHostError(errno);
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

QString ByteModel::UnfinishedMarkName(const QString& backupName)
{
    const qsizetype slash = backupName.lastIndexOf(u'/');
    return backupName.left(slash + 1) + u'.' + backupName.mid(slash + 1) + QLatin1String(kUnfinishedMark);
}

QString ByteModel::UnfinishedSaveOf(const QString& backupName)
{
    const QByteArray mark = HostName(UnfinishedMarkName(backupName));
    const int fd = Sys().open(mark.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return errno == ENOENT ? QString() : QStringLiteral("?");
    Descriptor file(fd);
    std::uint8_t text[4096];
    const std::int64_t got = ReadFully(fd, text, sizeof text, 0);
    if (got <= 0)
        return QStringLiteral("?");
    return QFile::decodeName(QByteArray(reinterpret_cast<const char*>(text), qsizetype(got))).trimmed();
}

ByteModel::DiskState ByteModel::DiskStateOf(const struct stat& info)
{
    DiskState state;
    state.known = true;
    state.device = std::uint64_t(info.st_dev);
    state.inode = std::uint64_t(info.st_ino);
    state.size = info.st_size;
    state.modifiedSeconds = info.st_mtim.tv_sec;
    state.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return state;
}

void ByteModel::WriteWhole(const QString& name) const
{
    // Without O_TRUNC, so an existing file keeps its inode. Nor waits for the reader of a named pipe:
    // without one the open fails at once.
    const int fd = Sys().open(HostName(name).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_CREAT, 0666);
    if (fd < 0)
        ThrowHostError(errno);
    Descriptor file(fd);
    struct stat info {};
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    if (const int error = WriteRange(fd, 0, size_))
        ThrowHostError(error);
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    if (info.st_size > size_ && Sys().ftruncate(fd, off_t(size_)) != 0)
        ThrowHostError(errno);
    if (const int error = file.Close())
        ThrowHostError(error);
}

void ByteModel::WriteChanges(DiskState& after, bool& touched) const
{
    touched = false;
    // Without O_CREAT: a vanished file is reported, never made anew.
    const int fd = Sys().open(HostName(fileName_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        ThrowHostError(errno);
    Descriptor file(fd);
    struct stat info {};
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);
    if (!(DiskStateOf(info) == disk_))   // replaced or written between the look and the open
        throw IoError(IoCode::ChangedElsewhere);
    touched = true;
    // Once written to, the file is as this program left it, whatever fails next: what it is now on
    // disk is noted, so a retry does not take the program's own write for another program's.
    auto fail = [&](int error) {
        struct stat now {};
        if (Sys().fstat(fd, &now) == 0)
            after = DiskStateOf(now);
        ThrowHostError(error);
    };
    for (const auto& [start, end] : marks_.Ranges()) {
        if (const int error = WriteRange(fd, start, end))
            fail(error);
    }
    // A file that held less than its size when it was read (some network and FUSE file systems) ends
    // where its data ended, as a write of every byte leaves it.
    if (info.st_size > size_ && Sys().ftruncate(fd, off_t(size_)) != 0)
        fail(errno);
    if (Sys().fsync(fd) != 0)
        fail(errno);
    if (Sys().fstat(fd, &info) != 0)
        ThrowHostError(errno);
    after = DiskStateOf(info);
    if (const int error = file.Close())
        ThrowHostError(error);
}

void ByteModel::SaveInPlace(const QString& backupExtension, bool createBackup)
{
    const QByteArray path = HostName(fileName_);
    struct stat info {};
    if (Sys().stat(path.constData(), &info) != 0)
        ThrowHostError(errno);
    if (IsReadOnlyFile(info))
        throw IoError(IoCode::AccessDenied);   // no write, and so no backup either
    if (!(DiskStateOf(info) == disk_))
        throw IoError(IoCode::ChangedElsewhere);
    if (!Modified())
        return;   // the file holds the data already
    // A disk has no folder to hold a backup or a mark: the window asks before its first write-back.
    if (isDevice_)
        createBackup = false;

    const QString backup = BackupName(fileName_, backupExtension);
    const QByteArray mark = HostName(UnfinishedMarkName(backup));
    // A mark that this opening did not make: a save of an earlier opening was cut short, and its backup
    // may be the only whole copy of the file as it was. It stays as it is, and so does the mark.
    const bool inherited = createBackup && !ownMark_ && !UnfinishedSaveOf(backup).isEmpty() &&
                           Sys().lstat(HostName(backup).constData(), &info) == 0;
    if (createBackup && !backupTaken_) {
        if (inherited)
            RemoveLeftOverCopies(TemporaryName(HostName(backup)));   // CopyToBackup does it otherwise
        else
            CopyToBackup(fileName_, backup);
        backupTaken_ = true;
    }
    if (createBackup && !inherited && !ownMark_) {
        if (const int error = WriteMark(mark, HostName(fileName_)))
            ThrowHostError(error);
    }
    ownMark_ = ownMark_ || (createBackup && !inherited);

    DiskState after;
    bool touched = false;
    try {
        WriteChanges(after, touched);
    } catch (const IoError&) {
        if (touched) {
            // Some of the bytes may have reached the file, some not: until a save goes through, all of
            // them count as differing from it (an undo back to the saved state must not hide them),
            // and the mark stays to say the file may be part old, part new.
            if (after.known)
                disk_ = after;
            const ByteRanges attempted = marks_;
            for (const auto& [start, end] : attempted.Ranges())
                lostMarks_.Add(start, end);
            mayBeMixed_ = true;
        } else if (ownMark_ && !mayBeMixed_) {
            Sys().unlink(mark.constData());   // the file was not touched
            ownMark_ = false;
        }
        throw;
    }
    disk_ = after;
    mayBeMixed_ = false;
    if (ownMark_) {
        Sys().unlink(mark.constData());   // a mark left by a failed unlink only warns once too often
        ownMark_ = false;
    }
}

void ByteModel::Save(const QString& name, bool createBackup, const QString& backupExtension)
{
    if (!fileName_.isEmpty() && name == fileName_) {
        SaveInPlace(backupExtension, createBackup);
    } else {
        // A read-only file takes no write (WriteWhole refuses it again on the file it opens).
        struct stat info {};
        if (Sys().stat(HostName(name).constData(), &info) == 0 && IsReadOnlyFile(info))
            throw IoError(IoCode::AccessDenied);
        WriteWhole(name);
        // The bytes not in the cache are read from the new file from now on: it holds them all.
        const int fd = Sys().open(HostName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0)
            ThrowHostError(errno);
        disk_ = {};
        if (Sys().fstat(fd, &info) == 0)
            disk_ = DiskStateOf(info);
        source_ = std::make_unique<FileSource>(fd);
        fileName_ = name;
        backupTaken_ = false;   // a new file: its first save after a change backs it up
        ownMark_ = false;
        mayBeMixed_ = false;
    }
    savedAt_ = done_;
    lostMarks_.Clear();
    marks_.Clear();
    ++changeCount_;
}

// ---- Bytes ----

std::uint8_t ByteModel::At(std::int64_t offset) const
{
    if (offset < 0 || offset >= size_)
        throw Failure(QStringLiteral("Invalid GetMemory index"));
    std::uint8_t byte = 0;
    ByteRanges unreadable;
    Read(offset, 1, &byte, &unreadable);
    if (!unreadable.Empty())
        throw IoError(IoCode::MediumError);
    return byte;
}

bool ByteModel::IsUnreadable(std::int64_t offset) const
{
    std::uint8_t byte = 0;
    ByteRanges unreadable;
    Read(offset, 1, &byte, &unreadable);
    return !unreadable.Empty();
}

void ByteModel::ReadPage(std::int64_t index, Page& page) const
{
    const std::int64_t start = index * kPageSize;
    const std::int64_t length = std::min(kPageSize, size_ - start);
    page.bytes.assign(std::size_t(length), 0);
    if (OnDiskChanged()) {
        unreadable_.Add(start, start + length);
        return;
    }
    std::int64_t got = source_ ? source_->ReadAt(start, page.bytes.data(), length) : 0;
    if (got < 0) {
        // Sector by sector, so a damaged sector costs itself only, not the page around it.
        got = length;
        for (std::int64_t at = 0; at < length; at += kSectorSize) {
            const std::int64_t count = std::min(kSectorSize, length - at);
            const std::int64_t part = source_->ReadAt(start + at, page.bytes.data() + at, count);
            if (part < count) {
                std::fill(page.bytes.begin() + at, page.bytes.begin() + at + count, 0);
                unreadable_.Add(start + at, start + at + count);
            }
        }
    }
    // Data that end before the size said (the file cut meanwhile): what is not there cannot be read.
    if (got < length) {
        std::fill(page.bytes.begin() + got, page.bytes.end(), 0);
        unreadable_.Add(start + got, start + length);
    }
}

bool ByteModel::OnDiskChanged() const
{
    struct stat now {};
    if (!changedOnDisk_ && disk_.known && source_ && source_->Look(now)) {
        const DiskState state = DiskStateOf(now);
        changedOnDisk_ = state.size != disk_.size || state.modifiedSeconds != disk_.modifiedSeconds ||
                         state.modifiedNanoseconds != disk_.modifiedNanoseconds;
    }
    return changedOnDisk_;
}

const ByteModel::Page& ByteModel::PageAt(std::int64_t index) const
{
    if (auto it = pages_.find(index); it != pages_.end()) {
        uses_.splice(uses_.begin(), uses_, it->second.use);
        return it->second;
    }
    if (pages_.size() >= kCachedPages) {
        pages_.erase(uses_.back());
        uses_.pop_back();
    }
    uses_.push_front(index);
    Page& page = pages_[index];
    page.use = uses_.begin();
    try {
        ReadPage(index, page);
    } catch (...) {
        pages_.erase(index);
        uses_.pop_front();
        throw;
    }
    return page;
}

std::int64_t ByteModel::Read(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable) const
{
    if (unreadable)
        unreadable->Clear();
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(size_, count > 0 && offset <= size_ - count ? offset + count : size_);
    if (first >= end)
        return 0;
    into += first - offset;
    std::int64_t at = first;
    while (at < end) {
        const std::int64_t index = at / kPageSize;
        const std::int64_t within = at - index * kPageSize;
        std::int64_t n = std::min(end - at, kPageSize - within);
        if (within == 0 && end - at >= kDirectRead && !pages_.count(index) && source_ && !OnDiskChanged()) {
            // A long run of pages not in the cache (a search, a copy) goes straight into the caller's
            // buffer, in one read; one that fails is read again page by page to find what is damaged.
            n = (end - at) / kPageSize * kPageSize;
            const std::int64_t got = source_->ReadAt(at, into + (at - first), n);
            if (got == n) {
                at += n;
                continue;
            }
            n = kPageSize;
        }
        const Page& page = PageAt(index);
        std::memcpy(into + (at - first), page.bytes.data() + within, std::size_t(n));
        at += n;
    }
    if (unreadable && !unreadable_.Empty()) {
        auto it = unreadable_.Ranges().upper_bound(first);
        if (it != unreadable_.Ranges().begin())
            --it;
        for (; it != unreadable_.Ranges().end() && it->first < end; ++it)
            unreadable->Add(std::max(it->first, first), std::min(it->second, end));
    }
    ApplyOverlay(first, end - first, into, unreadable);
    return end - first;
}

void ByteModel::ApplyOverlay(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable) const
{
    const std::int64_t end = offset + count;
    auto it = overlay_.upper_bound(offset);
    if (it != overlay_.begin())
        --it;
    for (; it != overlay_.end() && it->first < end; ++it) {
        const std::int64_t from = std::max(it->first, offset);
        const std::int64_t to = std::min(it->first + std::int64_t(it->second.size()), end);
        if (from >= to)
            continue;
        std::memcpy(into + (from - offset), it->second.data() + (from - it->first), std::size_t(to - from));
        (void)unreadable;   // an unreadable byte is never typed over: the overlay holds none
    }
}

void ByteModel::WriteOverlay(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count)
{
    std::int64_t start = offset, end = offset + count;
    // Every range that overlaps or touches the new one joins it.
    auto it = overlay_.upper_bound(start);
    if (it != overlay_.begin()) {
        auto before = std::prev(it);
        if (before->first + std::int64_t(before->second.size()) >= start)
            it = before;
    }
    auto last = it;
    while (last != overlay_.end() && last->first <= end) {
        start = std::min(start, last->first);
        end = std::max(end, last->first + std::int64_t(last->second.size()));
        ++last;
    }
    std::vector<std::uint8_t> joined(static_cast<std::size_t>(end - start));
    for (auto part = it; part != last; ++part)
        std::memcpy(joined.data() + (part->first - start), part->second.data(), part->second.size());
    std::memcpy(joined.data() + (offset - start), bytes, std::size_t(count));
    overlay_.erase(it, last);
    overlay_.emplace(start, std::move(joined));
}

int ByteModel::WriteRange(int fd, std::int64_t start, std::int64_t end) const
{
    std::vector<std::uint8_t> block(std::size_t(std::min(kWriteBlock, std::max<std::int64_t>(end - start, 0))));
    ByteRanges unreadable;
    for (std::int64_t at = start; at < end;) {
        const std::int64_t n = std::min<std::int64_t>(std::int64_t(block.size()), end - at);
        Read(at, n, block.data(), &unreadable);
        if (!unreadable.Empty())
            return EIO;   // what could not be read is never written as if it were zeros
        if (const int error = WriteFully(fd, block.data(), n, at))
            return error;
        at += n;
    }
    return 0;
}

// ---- Search ----

std::int64_t ByteModel::Find(const std::uint8_t* pattern, std::int64_t length, std::int64_t start, std::int64_t end,
                             bool ignoreCase, const std::function<bool(std::int64_t)>& progress) const
{
    start = std::max<std::int64_t>(start, 0);
    end = std::min(end, size_ - 1);
    if (length < 1 || end - start + 1 < length)
        return -1;
    // Blocks overlap by length - 1 bytes, so a match across two of them is found in the first.
    std::vector<std::uint8_t> block(std::size_t(std::min(kSearchBlock, end - start + 1) + length - 1));
    ByteRanges unreadable;
    for (std::int64_t at = start; at <= end - length + 1;) {
        const std::int64_t firsts = std::min(kSearchBlock, end - length + 2 - at);   // positions tried here
        const std::int64_t count = firsts + length - 1;
        Read(at, count, block.data(), &unreadable);
        // Each readable run of the block on its own: a match never spans an unreadable byte.
        std::int64_t runStart = at;
        auto search = [&](std::int64_t runEnd) -> std::int64_t {
            if (runEnd - runStart < length)
                return -1;
            const std::int64_t found = FindPattern(block.data() + (runStart - at), runEnd - runStart, pattern,
                                                   length, 0, runEnd - runStart - 1, ignoreCase);
            return found < 0 ? -1 : runStart + found;
        };
        for (const auto& [badStart, badEnd] : unreadable.Ranges()) {
            if (const std::int64_t found = search(badStart); found >= 0)
                return found;
            runStart = badEnd;
        }
        if (const std::int64_t found = search(at + count); found >= 0)
            return found;
        at += firsts;
        if (progress && at <= end - length + 1 && !progress(at))
            return -2;
    }
    return -1;
}

// ---- Changes ----

bool ByteModel::Modified() const { return done_ != savedAt_ || !lostMarks_.Empty(); }

bool ByteModel::IsChanged(std::int64_t offset) const { return marks_.Contains(offset); }

void ByteModel::RebuildMarks()
{
    marks_ = lostMarks_;
    for (std::size_t i = std::min(done_, savedAt_); i < std::max(done_, savedAt_); ++i)
        marks_.Add(history_[i].offset, history_[i].End());
}

bool ByteModel::Overwrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count, bool mergeWithLast)
{
    if (count <= 0 || offset < 0 || offset > size_ - count)
        return false;
    std::vector<std::uint8_t> current(static_cast<std::size_t>(count));
    ByteRanges unreadable;
    Read(offset, count, current.data(), &unreadable);
    if (!unreadable.Empty())
        return false;   // what could not be read is not typed over
    ++changeCount_;

    // The records on the redo side go. Those between here and the save point changed the file on disk
    // and not these data: their bytes keep their marks.
    if (done_ < history_.size()) {
        if (savedAt_ > done_) {
            for (std::size_t i = done_; i < savedAt_; ++i)
                lostMarks_.Add(history_[i].offset, history_[i].End());
            savedAt_ = done_;
        }
        history_.resize(done_);
    }

    // Typing on: the last record grows, as long as it lies after the save point.
    if (mergeWithLast && done_ > savedAt_) {
        ByteEditRecord& last = history_.back();
        if (offset >= last.offset && offset <= last.End()) {
            const std::int64_t inside = std::min(count, last.End() - offset);
            std::memcpy(last.after.data() + (offset - last.offset), bytes, std::size_t(inside));
            last.before.insert(last.before.end(), current.begin() + inside, current.end());
            last.after.insert(last.after.end(), bytes + inside, bytes + count);
            WriteOverlay(offset, bytes, count);
            marks_.Add(offset, offset + count);
            return true;
        }
    }

    ByteEditRecord record;
    record.offset = offset;
    record.before = std::move(current);
    record.after.assign(bytes, bytes + count);
    history_.push_back(std::move(record));
    done_ = history_.size();
    WriteOverlay(offset, bytes, count);
    marks_.Add(offset, offset + count);
    return true;
}

// ---- Undo and redo ----

bool ByteModel::Undo(std::int64_t* changedStart, std::int64_t* changedEnd)
{
    if (!CanUndo())
        return false;
    ++changeCount_;
    const ByteEditRecord& record = history_[--done_];
    WriteOverlay(record.offset, record.before.data(), std::int64_t(record.before.size()));
    if (changedStart)
        *changedStart = record.offset;
    if (changedEnd)
        *changedEnd = record.End();
    RebuildMarks();
    return true;
}

bool ByteModel::Redo(std::int64_t* changedStart, std::int64_t* changedEnd)
{
    if (!CanRedo())
        return false;
    ++changeCount_;
    const ByteEditRecord& record = history_[done_++];
    WriteOverlay(record.offset, record.after.data(), std::int64_t(record.after.size()));
    if (changedStart)
        *changedStart = record.offset;
    if (changedEnd)
        *changedEnd = record.End();
    RebuildMarks();
    return true;
}

}  // namespace tessevo
