#pragma once
// A byte file handle: every position, size and count is a signed 64-bit byte count.
//
// Each operation comes in two forms. The quiet form (…Quiet) records a failure in the thread's I/O
// status and returns; the raising form does the same work, then throws IoError if any status is pending
// (its own failure, or an earlier quiet one nobody took). Positions live in the handle: a move never
// touches the system, reads and writes go to the handle's position and advance it.
//
// A file of any size is read and written; the size of a block device is the device's own (its fstat
// size says 0). Files are opened by the one opener, read and written through the one read and write
// loop of core/PositionedIo.h, whose result each quiet operation turns into the status in one place.
//
// Names are used whole: a name the system refuses (a component or a path over its limits) fails at the
// open with the system's code, never by reaching a file with a shorter name.

#include "core/PositionedIo.h"

#include <QString>

#include <cstdint>

namespace tessevo {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();                           // closes silently
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // ---- Naming ----
    void Bind(const QString& name);          // never fails; the name is kept whole
    const QString& Name() const { return name_; }
    bool IsOpen() const { return fd_ >= 0; }
    // The position for display, without any status (a closed handle shows where it stood).
    std::int64_t Tell() const { return position_; }
    bool IsBlockDevice() const { return blockDevice_; }

    // ---- Quiet operations: a failure only sets the I/O status ----
    void OpenExistingQuiet();                // read and write access; the file must exist and be writable
    void CreateQuiet();                      // read and write access; an existing file is emptied
    // Reading only, for a file that is only read: a read-only file, a file on a read-only medium and a
    // block device one may only read are welcome. A folder, a character device and a fifo are refused
    // (AccessDenied) without waiting for a writer at a fifo. A write through this handle fails with
    // AccessDenied and writes nothing.
    void OpenReadOnlyQuiet();
    // As CreateQuiet, but a symbolic link standing at the name (dangling or not) is refused with
    // AccessDenied and never followed: nothing is created or emptied at the other end.
    void CreateNoLinkQuiet();
    void SeekQuiet(std::int64_t position);   // past the end is allowed; negative fails with NegativeSeek
    std::int64_t PositionQuiet();
    std::int64_t SizeQuiet();                // 0 on failure
    bool EofQuiet();                         // position >= size
    // Reads up to count bytes (fewer only at the end of the file's data: the system gives no more,
    // whatever the size said). On failure n keeps its old value and the position stays where it was.
    void ReadQuiet(void* buffer, std::int64_t count, std::int64_t& n);
    // Writes all count bytes, going on after a partial write, and returns how many were written; on
    // failure, what was written before it stays written and the position moves past it.
    std::int64_t WriteQuiet(const void* buffer, std::int64_t count);
    void CloseQuiet();                       // FileNotOpen when the handle is not open

    // ---- For the copier (core/RangeCopier.h), which reads and writes at offsets of its own ----
    int Descriptor() const { return fd_; }   // -1 when not open

    // ---- Raising operations ----
    void OpenExisting();
    void Create();
    void OpenReadOnly();
    void CreateNoLink();
    void Seek(std::int64_t position);
    std::int64_t Position();
    std::int64_t Size();
    bool Eof();
    std::int64_t Read(void* buffer, std::int64_t count);
    std::int64_t Write(const void* buffer, std::int64_t count);
    void Close();

private:
    enum class OpenMode { Existing, ReadOnly, Create, CreateNoLink };
    void OpenQuiet(OpenMode mode);
    // False with FileNotOpen pending when the handle is not open: the one test of the open state.
    bool Ready();
    // One failure of a loop below, recorded as the I/O status.
    static void Failed(const TransferResult& result);

    QString name_;
    int fd_ = -1;
    bool blockDevice_ = false;
    std::int64_t position_ = 0;
    bool writable_ = false;        // opened for writing too
};

// ---- Operations on names ----

// Clears the read-only state of a file (adds the owner's write permission, nothing else). Returns 0 or
// the status code of the failure (AccessDenied for a folder or a device, which are left as they are);
// never touches the I/O status.
int SetArchiveAttributeOnly(const QString& name);

// Whether two names reach the same existing file, whatever their spelling (links, "..", another path).
// A name that does not exist is the same as no other.
bool IsSameFile(const QString& a, const QString& b);

// Makes a folder for files no other user may reach: created with mode 0700 (the folder above must
// exist). A folder already there is taken only when it is a real folder (not a symbolic link), owned by
// this user and writable by nobody else. Returns 0 or the status code (AccessDenied for a refusal);
// never touches the I/O status.
int MakePrivateFolder(const QString& path);

// The size of a named file, or -1 when it cannot be looked at.
std::int64_t FileSizeOf(const QString& name);

// What a name stands for, looked at without opening it (so a fifo is never waited at).
enum class FileKind { Missing, Regular, Folder, BlockDevice, CharacterDevice, Fifo, Other };
FileKind KindOf(const QString& name);

}  // namespace tessevo
