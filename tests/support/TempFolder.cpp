/*
 * Keeps one test's files in a temporary folder that lives as long as the object. Names pass
 * through one resolving step, so the file helpers take a bare name or a full path alike, and a
 * path returned by one can be handed to another. Failed set-up throws, which stops a test before
 * it runs on a missing fixture.
 */
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <unistd.h>

namespace tessevo::test {

TempFolder::TempFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
}

// This body runs before dir_ is destroyed, and it is dir_ that removes the folder, so the
// permissions are back in time.
TempFolder::~TempFolder()
{
    // Files a test made read-only must not keep the folder from going away.
    QDir folder(dir_.path());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::setPermissions(info.filePath(), QFile::ReadOwner | QFile::WriteOwner);
}

QString TempFolder::Path(const QString& name) const { return dir_.filePath(name); }

QString TempFolder::Full(const QString& name) const { return QFileInfo(name).isAbsolute() ? name : Path(name); }

QString TempFolder::WriteFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = Full(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
    return path;
}

QString TempFolder::SparseFile(const QString& name, qint64 size) const
{
    // Emptying the file first means the resize only extends it from 0 bytes, leaving nothing of an
    // older file.
    const QString path = WriteFile(name, {});
    if (!QFile::resize(path, size))
        throw std::runtime_error("cannot make a sparse file");
    return path;
}

QByteArray TempFolder::ReadFile(const QString& name) const
{
    QFile file(Full(name));
    // A missing file and an empty one give the same result here; Exists tells them apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempFolder::Exists(const QString& name) const { return QFileInfo::exists(Full(name)); }

QString TempFolder::AnotherSpelling(const QString& path, const QString& spelling) const
{
    const QString name = QFileInfo(path).fileName();
    if (spelling == "same")
        return path;
    if (spelling == "symlink") {
        const QString link = Path("link.bin");
        if (!QFile::link(path, link))
            throw std::runtime_error("cannot make a symbolic link");
        return link;
    }
    if (spelling == "hardlink") {
        const QString link = Path("hard.bin");
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) != 0)
            throw std::runtime_error("cannot make a hard link");
        return link;
    }
    // The system walks through sub before it takes "..", so the folder must exist for either
    // spelling to open.
    if (!QDir().mkpath(Path("sub")))
        throw std::runtime_error("cannot make a sub-folder");
    if (spelling == "dotdot")
        return Path("sub/../" + name);
    // For a.bin this gives sub/..//./a.bin; only the file name is kept, so the file must lie
    // directly in the folder.
    if (spelling == "dot")
        return Path("sub/..//./" + name);
    throw std::invalid_argument("unknown spelling");
}

QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace tessevo::test
