/*
 * Plain tests on a caller's stat result or errno value, and the encoding of names; nothing here
 * asks the system or keeps state.
 */
#include "core/FileRules.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace tessevo {

QByteArray HostName(const QString& name) { return QFile::encodeName(name); }

bool IsReadOnlyFile(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

bool SystemCannotCopyHere(int hostError)
{
    return hostError == EXDEV || hostError == EINVAL || hostError == ENOSYS || hostError == EOPNOTSUPP
        || hostError == EBADF;
}

}  // namespace tessevo
