/*
 * Makes or finds files with unusual properties. A long name is built by nesting folders until its
 * 259-character cut falls inside the last component; the file of the cut name is then written and
 * the full name left free. The sysfs path is returned only when the reported size exceeds what a
 * read yields.
 */
#include "support/OddFiles.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessevo::test {

LongName MakeLongName(const QString& folder, int length)
{
    constexpr int kCut = 259;
    // Folders until the cut falls in the file's own name, which must stay within 255 bytes.
    QString path = QDir(folder).absolutePath();
    // From a folder path of 20 characters, turns of 51 give 71, 122, 173 and 224; the last
    // component then has 75 characters in full and 34 in cut.
    while (path.size() < kCut - 80)
        path += QLatin1Char('/') + QString(50, QLatin1Char('d'));
    if (!QDir().mkpath(path) || length - path.size() - 1 > 255 || path.size() + 1 >= kCut)
        throw std::runtime_error("cannot make the folders of a long name");
    LongName name;
    name.full = path + QLatin1Char('/') + QString(length - path.size() - 1, QLatin1Char('n'));
    name.cut = name.full.left(kCut);
    QFile cut(name.cut);
    if (!cut.open(QIODevice::WriteOnly) || cut.write(kCutContent) != qint64(sizeof kCutContent - 1))
        throw std::runtime_error("cannot make the file of the cut name");
    return name;
}

QString ShortSysfsFile()
{
    const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat info {};
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[8192];
    const ssize_t held = ::pread(fd, buffer, sizeof buffer, 0);
    const bool sizeSaysMore = ::fstat(fd, &info) == 0 && held > 0 && info.st_size > held;
    ::close(fd);
    return sizeSaysMore ? QString::fromLatin1(path) : QString();
}

}  // namespace tessevo::test
