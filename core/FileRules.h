#pragma once
// The rules every part that reaches files shares, each said once: how a name reaches the system, how a
// name the program makes fits in a folder, what a read-only file is, and which errors mean that the
// system cannot copy between two files here.

#include <QByteArray>
#include <QString>

struct stat;

namespace tessevo {

// The bytes the system gets for a name: the name whole, in the encoding of the system's file names.
QByteArray HostName(const QString& name);

// The bytes of one name in a folder (NAME_MAX).
constexpr int kMaxFileName = 255;

// The name of a file the program makes beside another (a backup, a mark, a temporary file): prefix, stem
// and suffix (the bytes of the system's names) as they are where they fit in kMaxFileName bytes; else
// the stem cut at a whole character, and "~" and eight hexadecimal digits of a digest of `whole` after
// it, so two long names that begin alike still make two names.
QByteArray FittedFileName(const QByteArray& prefix, const QByteArray& stem, const QByteArray& suffix,
                          const QByteArray& whole);

// A regular file without its owner's write permission. It is refused for writing even where the system
// would let this user write it, as the superuser may: read-only is a state of the file, not of who
// asks. SetArchiveAttributeOnly clears it by adding that permission.
bool IsReadOnlyFile(const struct stat& info);

// Whether an error of copy_file_range (or of a clone) says the system cannot copy between these two
// files at all (other file systems, special files, an old kernel), so the copy goes through a buffer
// from then on. Any other error is a failure of this copy.
bool SystemCannotCopyHere(int hostError);

}  // namespace tessevo
