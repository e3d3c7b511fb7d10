/*
 * Replaces a file's whole content by building the new one beside it and renaming it over the name.
 * PutNewFile drives the sequence: it classifies what stands at the name, clears stale temporaries,
 * has ReplaceWithNewFile write and rename, then flushes the folder. The creating and clearing
 * sides share one naming rule through TemporaryNameBeside, and a flock on the open descriptor
 * marks a temporary as in use. The data must be flushed before the rename, and the folder after
 * it.
 */
#include "core/NewFile.h"

#include "core/FileRules.h"
#include "core/PositionedIo.h"
#include "core/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessevo {

namespace {

// Used to build the name, to redraw its end and to strip it from a pattern, so all three stay in
// step when it changes.
constexpr int kRandomLetters = 6;
constexpr char kNewFileTag[] = ".tmp";   // a new file's temporary name: ".name.tmpXXXXXX"

}  // namespace

// Fills info only when lstat succeeds. On Unknown, errno still holds lstat's reason, which
// PutNewFile returns.
NameHolds WhatNameHolds(const QByteArray& path, struct stat* info)
{
    struct stat found {};
    if (Sys().lstat(path.constData(), &found) != 0)
        return errno == ENOENT ? NameHolds::Nothing : NameHolds::Unknown;
    if (info)
        *info = found;
    if (S_ISREG(found.st_mode))
        return found.st_nlink > 1 ? NameHolds::LinkedFile : NameHolds::PlainFile;
    if (S_ISLNK(found.st_mode))
        return NameHolds::SymbolicLink;
    if (S_ISDIR(found.st_mode))
        return NameHolds::Folder;
    if (S_ISFIFO(found.st_mode))
        return NameHolds::Fifo;
    if (S_ISBLK(found.st_mode) || S_ISCHR(found.st_mode))
        return NameHolds::Device;
    return NameHolds::Other;
}

QString NameHoldsText(NameHolds holds)
{
    switch (holds) {
    case NameHolds::LinkedFile: return QStringLiteral("un fichier qui a d'autres noms (lien physique)");
    case NameHolds::SymbolicLink: return QStringLiteral("un lien symbolique");
    case NameHolds::Folder: return QStringLiteral("un dossier");
    case NameHolds::Fifo: return QStringLiteral("un tube (fifo)");
    case NameHolds::Device: return QStringLiteral("un périphérique");
    case NameHolds::Other: return QStringLiteral("un fichier spécial");
    case NameHolds::Unknown: return QStringLiteral("un fichier inaccessible");
    case NameHolds::Nothing:
    case NameHolds::PlainFile: break;
    }
    return QStringLiteral("un fichier vide ou illisible");
}

QByteArray TemporaryNameBeside(const QByteArray& path, const char* tag)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray file = path.mid(slash + 1);
    return path.left(slash + 1) + FittedFileName(".", file, tag + QByteArray(kRandomLetters, 'X'), file);
}

int MarkInUse(int fd)
{
    // Shared: the holder takes it again on a second descriptor of the same file without waiting.
    if (Sys().flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno;
    return 0;
}

// name must end in kRandomLetters characters that may be overwritten. On success it holds the name
// really created, which the caller needs for the rename or the removal.
int OpenTemporary(QByteArray& name, mode_t mode)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = name.size() - kRandomLetters; i < name.size(); ++i)
            name[i] = kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        // Not through OpenFile: its look at the file could fail once the name is taken, and the file,
        // made by this open, would be left there; nothing of that look is needed here.
        const int fd = Sys().open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            MarkInUse(fd);   // where the system keeps no locks, the file is used without one
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Tests the lock by trying to take it exclusively, which a shared lock from MarkInUse on another
// descriptor blocks.
bool HeldInUse(const QByteArray& path)
{
    // Without waiting at a fifo, and never through a link: only a plain file is held.
    OpenedFile opened;
    if (OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, opened) != 0)
        return false;
    bool held = false;
    if (S_ISREG(opened.info.st_mode)) {
        // A lock won here is only a probe and is dropped at once. Only a conflicting lock counts
        // as held, not another flock error.
        if (Sys().flock(opened.fd, LOCK_EX | LOCK_NB) == 0)
            Sys().flock(opened.fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    Sys().close(opened.fd);
    return held;
}

void RemoveLeftOverTemporaries(const QByteArray& pattern)
{
    const qsizetype slash = pattern.lastIndexOf('/');
    const QString folder = QFile::decodeName(slash < 0 ? QByteArray(".") : pattern.left(slash + 1));
    // The last six characters differ from file to file, so wildcards take their place:
    // ".name.tmpXXXXXX" also finds ".name.tmpa1B2c3".
    const QByteArray stem = pattern.mid(slash + 1).chopped(kRandomLetters);
    QDir dir(folder);
    // Without Hidden the listing would leave these names out, as they begin with a dot.
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setNameFilters({QFile::decodeName(stem) + QString(kRandomLetters, u'?')});
    for (const QString& entry : dir.entryList()) {
        const QByteArray path = pattern.left(slash + 1) + QFile::encodeName(entry);
        // lstat looks at the entry itself, so a symbolic link that matches the pattern is passed
        // over. HeldInUse comes last because it has to open the file.
        struct stat info {};
        if (Sys().lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
            && !HeldInUse(path))
            Sys().unlink(path.constData());
    }
}

int SyncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b" gives "a" and "b" gives "."; "/b" needs its own case, as the part before its slash is
    // empty.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    OpenedFile opened;
    if (const int error = OpenFile(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0, opened))
        return error;
    // Some file systems keep no folder to flush; that is no failure.
    int error = 0;
    if (Sys().fsync(opened.fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        error = errno;
    // A flush error is kept over one from close. After EINTR Linux has already released the
    // descriptor, so close is not called again.
    if (Sys().close(opened.fd) != 0 && errno != EINTR && error == 0)
        error = errno;
    return error;
}

int PutNewFile(const QString& name, const QByteArray& text, mode_t mode, NameHolds* found, struct stat* made)
{
    const QByteArray path = HostName(name);
    if (path.isEmpty())
        return ENOENT;
    struct stat standing {};
    const NameHolds holds = WhatNameHolds(path, &standing);
    if (found)
        *found = holds;
    switch (holds) {
    case NameHolds::Nothing:
        break;
    case NameHolds::PlainFile:
    case NameHolds::LinkedFile:
        // rename asks for write permission on the folder, not on the file, so a read-only file has
        // to be refused here.
        if (IsReadOnlyFile(standing))
            return EACCES;
        break;
    case NameHolds::Unknown:
        // errno is still the one lstat set in WhatNameHolds, so no call that may change it belongs
        // in between.
        return errno != 0 ? errno : EACCES;
    default:
        return EACCES;
    }
    RemoveLeftOverNewFiles(path);
    if (const int error = ReplaceWithNewFile(path, text, mode, made))
        return error;
    // Runs after the rename, so an error from here is returned with the new content already at the
    // name.
    return SyncFolderOf(path);
}

void RemoveLeftOverNewFiles(const QByteArray& path)
{
    RemoveLeftOverTemporaries(TemporaryNameBeside(path, kNewFileTag));
}

int ReplaceWithNewFile(const QByteArray& path, const QByteArray& text, mode_t mode, struct stat* made)
{
    QByteArray temporary = TemporaryNameBeside(path, kNewFileTag);
    const int fd = OpenTemporary(temporary, mode);
    if (fd < 0)
        return errno;
    int error = WriteAt(fd, text.constData(), text.size(), 0).error;
    // Flushed before the rename: otherwise a crash could leave the name on a file whose data never
    // reached the disk.
    if (error == 0 && Sys().fsync(fd) != 0)
        error = errno;
    // Device and inode stay the same across the rename, so the identity can be taken while the
    // descriptor is open.
    if (error == 0 && made && Sys().fstat(fd, made) != 0)
        error = errno;
    if (Sys().close(fd) != 0 && errno != EINTR && error == 0)
        error = errno;
    // The name is taken only by a whole file: a link standing there is replaced, its other end untouched.
    if (error == 0 && Sys().rename(temporary.constData(), path.constData()) != 0)
        error = errno;
    if (error != 0)
        Sys().unlink(temporary.constData());
    return error;
}

}  // namespace tessevo
