#pragma once
// Files the program writes whole and for itself (the hex editor's mark of a save under way, the
// extraction's map): made under a hidden temporary name beside their own, flushed, then renamed into
// place, so a crash leaves the old file or the new one, never a part, and whatever stood at the name
// (a hard link to another file included) is replaced, never written through. The temporary files are
// locked while they are in use, so the removal of those a killed run left passes over those another
// running copy of the program is writing.
//
// Every call goes through the system-call table (core/SystemCalls.h). Functions return 0 or an errno,
// never raise, and never wait: no open here waits at a fifo.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct stat;

namespace tessevo {

// ---- What stands at a name ----
// Looked at without following a link.
enum class NameHolds {
    Nothing,
    PlainFile,       // a regular file with one link
    LinkedFile,      // a regular file with more than one link (a hard link to another name)
    SymbolicLink,
    Folder,
    Fifo,
    Device,          // a block or character device
    Other,           // a socket
    Unknown,         // it cannot be looked at (no permission on the folder, an I/O error)
};
NameHolds WhatNameHolds(const QByteArray& path, struct stat* info = nullptr);
// What stands there, as the program's boxes and lines say it: "un dossier", "un tube (fifo)", ...
QString NameHoldsText(NameHolds holds);

// ---- Temporary files beside a name ----
// The name of a hidden temporary file beside path: ".name", the tag (".tmp") and six letters or digits
// filled in by OpenTemporary, fitted within a name's 255 bytes as FittedFileName fits names.
QByteArray TemporaryNameBeside(const QByteArray& path, const char* tag);
// Creates the temporary file (never through a link, never an existing file: the six last letters are
// drawn again while the name is taken), locked as in use until its descriptor is closed. The
// descriptor, or -1 with errno.
int OpenTemporary(QByteArray& name, mode_t mode);
// Removes the temporary files named as pattern names them (TemporaryNameBeside's stem and six letters
// or digits) that are plain files of this user and that no running copy of the program is writing.
void RemoveLeftOverTemporaries(const QByteArray& pattern);
// Whether a running copy of the program holds the plain file at path in use (its lock is taken).
bool HeldInUse(const QByteArray& path);
// Takes the lock that says the file open at fd is in use: 0, or the errno where the system keeps no
// locks (the file is then used without one).
int MarkInUse(int fd);

// Flushes the folder that holds path, so a name just made or renamed there survives a power cut.
int SyncFolderOf(const QByteArray& path);

// ---- A new file in a name's place ----
// Puts a new file holding text at name (with mode, less the umask), flushed with its folder. What stood
// there is replaced only when it is nothing, a plain file or a hard link (which then keeps its other
// name and its content); anything else (a symbolic link, a folder, a fifo, a device, a read-only file)
// is refused with EACCES and nothing is written. found receives what stood at the name; made, the new
// file's identity. On a failure the temporary file is removed and what stood at the name stays.
// Temporary files a killed run left beside the name go first.
int PutNewFile(const QString& name, const QByteArray& text, mode_t mode, NameHolds* found = nullptr,
               struct stat* made = nullptr);

// The step of PutNewFile that writes: a new file holding text (with mode, less the umask) made by
// OpenTemporary beside path, flushed and renamed over path, whatever stands there (the caller has
// looked); made receives its identity. The folder is left to the caller's SyncFolderOf. On a failure
// the temporary file is removed and what stood at path stays.
int ReplaceWithNewFile(const QByteArray& path, const QByteArray& text, mode_t mode, struct stat* made = nullptr);
// Removes the temporary files that a killed ReplaceWithNewFile left beside path (never those another
// running copy of the program is writing).
void RemoveLeftOverNewFiles(const QByteArray& path);

}  // namespace tessevo
