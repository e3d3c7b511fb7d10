#include "platform/DialogStateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessevo {

namespace {

const QString kPrefix = QStringLiteral("tessevo-dialogs-");
constexpr char kLockName[] = "lock";

// Whether the folder at this path was left by a run that is over, checked on what the path names
// when it is opened, never through a link: a folder of this user's own whose plain lock file of this
// user's own nobody holds. On true the lock is left held through lock, so that no other start takes
// the folder meanwhile.
bool LeftByAnEndedRun(const QByteArray& path, int& lock)
{
    lock = -1;
    struct stat named {};
    if (::lstat(path.constData(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
        return false;
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat opened {};
    const bool same = ::fstat(folder, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const int file = same ? ::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    ::close(folder);
    if (file < 0)
        return false;
    struct stat held {};
    if (::fstat(file, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()
        || ::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    lock = file;
    return true;
}

}  // namespace

DialogStateFolder::DialogStateFolder()
{
    // A start that looks for left folders may meet this one after its making and before its lock. The
    // lock decides: the start that takes it first removes the folder, and this run makes another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kPrefix + QStringLiteral("XXXXXX"));
        if (!folder->isValid())
            return;
        const QByteArray lockPath = QFile::encodeName(folder->filePath(QLatin1String(kLockName)));
        const int file = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0) {
            folder_ = std::move(folder);
            lock_ = file;
            return;
        }
        const bool takenByAStart = file >= 0 && errno == EWOULDBLOCK;
        if (file >= 0)
            ::close(file);
        if (!takenByAStart) {
            // A file system that keeps no locks: without its lock file the folder reads as one whose
            // run nothing tells, which every start leaves alone.
            ::unlink(lockPath.constData());
            folder_ = std::move(folder);
            return;
        }
    }
}

DialogStateFolder::~DialogStateFolder()
{
    folder_.reset();
    if (lock_ >= 0)
        ::close(lock_);
}

bool DialogStateFolder::IsValid() const { return folder_ != nullptr; }

QString DialogStateFolder::Path() const { return folder_ ? folder_->path() : QString(); }

int RemoveLeftDialogStateFolders(const QString& temporaryFolder)
{
    const QDir folder(temporaryFolder);
    int removed = 0;
    // Only the names of dialog folders, unsorted: a crowded temporary folder costs the start little.
    const QStringList names = folder.entryList({kPrefix + u'*'},
                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::NoSort);
    for (const QString& name : names) {
        if (!name.startsWith(kPrefix))
            continue;
        const QString path = folder.filePath(name);
        int lock = -1;
        if (!LeftByAnEndedRun(QFile::encodeName(path), lock))
            continue;
        // Links inside are removed as links, never followed.
        if (QDir(path).removeRecursively())
            ++removed;
        ::close(lock);
    }
    return removed;
}

}  // namespace tessevo
