#include "core/FileRules.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tessevo {

namespace {

// 32-bit FNV-1a of a name's bytes: what tells apart two long names cut to the same first bytes.
quint32 NameDigest(const QByteArray& bytes)
{
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

QByteArray HostName(const QString& name) { return QFile::encodeName(name); }

QByteArray FittedFileName(const QByteArray& prefix, const QByteArray& stem, const QByteArray& suffix,
                          const QByteArray& whole)
{
    if (prefix.size() + stem.size() + suffix.size() <= kMaxFileName)
        return prefix + stem + suffix;
    const QByteArray digest = '~' + QByteArray::number(NameDigest(whole), 16).rightJustified(8, '0');
    qsizetype cut = std::max<qsizetype>(kMaxFileName - prefix.size() - digest.size() - suffix.size(), 0);
    // A cut before a byte 10xxxxxx would split a character of the names' UTF-8.
    while (cut > 0 && cut < stem.size() && (quint8(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return prefix + stem.left(cut) + digest + suffix;
}

bool IsReadOnlyFile(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

bool SystemCannotCopyHere(int hostError)
{
    return hostError == EXDEV || hostError == EINVAL || hostError == ENOSYS || hostError == EOPNOTSUPP
        || hostError == EBADF;
}

}  // namespace tessevo
