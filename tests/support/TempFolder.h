#pragma once
// A temporary folder of one test, with the file helpers the tests share; no window needed. It goes away
// with everything in it, files a test made read-only included.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessevo::test {

class TempFolder {
public:
    TempFolder();    // throws std::runtime_error when no folder can be made
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // ---- Names ----
    QString Root() const { return dir_.path(); }
    QString Path(const QString& name) const;   // a name inside the folder

    // ---- Files (by name in the folder, or by full path) ----
    QString WriteFile(const QString& name, const QByteArray& bytes) const;   // returns the full path
    QByteArray ReadFile(const QString& name) const;                         // empty when unreadable
    // A file of that size made of a hole: no data is written, so sizes of 2 GiB and more cost nothing.
    QString SparseFile(const QString& name, qint64 size) const;
    bool Exists(const QString& name) const;

    // Another name of an existing file of the folder: "same" (the path as it is), "symlink" (a symbolic
    // link link.bin), "hardlink" (a hard link hard.bin), "dotdot" (through sub/..), "dot" (through
    // sub/.., "." and a doubled slash). Makes the links and the folder sub/ it needs; throws when it
    // cannot.
    QString AnotherSpelling(const QString& path, const QString& spelling) const;

private:
    QString Full(const QString& name) const;

    QTemporaryDir dir_;
};

// The one name a file is known by, however it is spelled (links and ".." resolved); the absolute path
// for a file that does not exist (yet).
QString Canonical(const QString& path);

}  // namespace tessevo::test
