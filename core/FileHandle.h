#pragma once
// A byte file handle: every position, size and count is a signed 64-bit byte count.
//
// Each operation comes in two forms. The quiet form (…Quiet) records a failure in the thread's I/O
// status and returns; the raising form does the same work, then throws IoError if any status is pending
// (its own failure, or an earlier quiet one nobody took). Positions live in the handle: a move never
// touches the system, reads and writes go to the handle's position and advance it.
//
// A file of any size is read and written; the size of a block device is the device's own (its fstat
// size says 0). Reads and writes go through the one read and write loop of core/PositionedIo.h.
//
// Names are used whole: a name the system refuses (a component or a path over its limits) fails at the
// open with the system's code, never by reaching a file with a shorter name.

#include "core/PositionedIo.h"

#include <QString>

#include <cstdint>
#include <limits>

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
    // For a block device open for reading: from now on, reads whose position, count and buffer fall on
    // the device's sectors bypass the system's cache (O_DIRECT), so an unreadable sector costs that
    // sector and no read-ahead retries the area around it; other reads go through the cache. A device
    // that refuses such reads, now or at a later read, is read through the cache, with the same result.
    // Returns whether reads bypass the cache; false, changing nothing, for anything but a block device.
    bool ReadAroundTheCache();
    // For a file open for writing: from now on, what is written before the offset until is handed to
    // the medium as it is written, instead of gathering in memory until the system writes it out. Each
    // kWriteThroughPiece written is sent on at once (sync_file_range); once more than
    // kWriteThroughWindow bytes are on their way, the handle waits for the oldest of them to reach the
    // medium and lets the system drop them from its cache. A copy larger than the memory so keeps the
    // disk busy from its start and never fills the memory with its output, for which the system would
    // make every writer wait. The writes themselves go through the cache as before: the same calls, the
    // same results. Where the medium fails to take bytes sent on (a failing disk, a full one), the next
    // write fails with that error, or the close where none comes: no failure goes unseen. A file system
    // that refuses to send bytes on is written as before, without it. Returns whether bytes are sent
    // on; false, changing nothing, for a handle not open for writing or where the system refuses it.
    static constexpr std::int64_t kWriteThroughPiece = std::int64_t(1) << 20;
    static constexpr std::int64_t kWriteThroughWindow = std::int64_t(64) << 20;
    bool WriteThrough(std::int64_t until = std::numeric_limits<std::int64_t>::max());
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
    // FileNotOpen when the handle is not open; reports a failure of the medium to take bytes sent on
    // (see WriteThrough) that no write reported.
    void CloseQuiet();

    // ---- What the copy strategies (core/BlockCopy.h) work with ----
    int Descriptor() const { return fd_; }                 // -1 when not open
    bool IsWritable() const { return fd_ >= 0 && writable_; }
    std::int64_t SizeSeen() const { return sizeSeen_; }    // the size the system gave last, or more after a write
    bool ReadsAroundTheCacheNow() const { return directFd_ >= 0 && !writable_; }
    bool WritesThroughNow() const { return writeThrough_ && position_ < throughUntil_; }
    // Whether writing through was set up and is still taken, wherever it ends.
    bool MayWriteThrough() const { return writeThrough_; }
    // The errno of the medium's failure to take bytes sent on, while no write or close reported it.
    int WriteOutFailure() const { return writeOutError_; }
    bool SystemMayCopy() const { return copyInSystem_; }   // false once the system refused to copy from it
    void SystemCannotCopy() { copyInSystem_ = false; }
    // Reads at the position, around the cache where it can, moving nothing and setting no status.
    TransferResult ReadHere(void* buffer, std::int64_t count) { return ReadFrom(position_, buffer, count); }
    // The same at any offset.
    TransferResult ReadFrom(std::int64_t offset, void* buffer, std::int64_t count);
    // The descriptor a read of count bytes at offset into buffer goes through: the one around the cache
    // where this handle reads so and the read falls on the device's sectors. A read through it that
    // fails with EINVAL is one the device refuses around the cache: ReadFrom then reads through the
    // cache, from then on.
    int ReadDescriptorFor(std::int64_t offset, std::int64_t count, const void* buffer) const;
    // Writes at the position, moving nothing and setting no status; fails at once, writing nothing,
    // with a failure of the medium to take bytes sent on before, until a write through the quiet or
    // raising calls reports it (or the close does).
    TransferResult WriteHere(const void* buffer, std::int64_t count);
    // The one step that moves the position after bytes were read or copied out of this file, keeping the
    // end-of-data state with it: full when all that was asked for came, ended when the data ended.
    void MovedOn(std::int64_t bytes, bool full, bool ended);
    // The same for bytes written or copied into this file: the size seen grows with the position, and
    // what is written through is sent on from here.
    void WrittenOn(std::int64_t bytes);
    // Cuts the file back to size after what the system copied up to copiedEnd had to be undone; only
    // when nothing lies beyond copiedEnd, so no other writer's bytes are cut off. Sets no status.
    void CutBackTo(std::int64_t size, std::int64_t copiedEnd);

    // ---- Raising operations ----
    void OpenExisting();
    void Create();
    void OpenReadOnly();
    void CreateNoLink();
    void Seek(std::int64_t position);
    std::int64_t Position();
    std::int64_t Size();
    bool Eof();
    // The end test of a block loop: true when the last read found the end of the file's data (the system
    // gave no more bytes, whatever the size said, so a file that holds less than its size still ends);
    // else the answer of Eof(), without asking the system while the last read delivered all it was
    // asked for and the position lies below the size the system gave last.
    bool EofAfterRead();
    std::int64_t Read(void* buffer, std::int64_t count);
    std::int64_t Write(const void* buffer, std::int64_t count);
    void Close();

private:
    enum class OpenMode { Existing, ReadOnly, Create, CreateNoLink };
    void OpenQuiet(OpenMode mode);
    // False with FileNotOpen pending when the handle is not open: the one test of the open state.
    bool Ready();
    // The size the system gives for the open file (a block device's own), or -1 with errno.
    std::int64_t SystemSize();
    void CloseDescriptors();
    // Opens the same file again by name with O_DIRECT for reading, as directFd_; false where that is
    // refused or the name now reaches something else.
    bool OpenAgainAroundTheCache();
    void StopGoingAroundTheCache();
    // Sends on what was written through since the last piece sent, and waits for what is past the
    // window; a refusal ends writing through, a failure of the medium is kept for the next write.
    void SendOnWhatWasWritten();
    void WriteOutFailed(int error);

    QString name_;
    int fd_ = -1;
    // The same file opened with O_DIRECT, or -1: for reading a block device open for reading only.
    int directFd_ = -1;
    bool writeThrough_ = false;
    std::int64_t throughUntil_ = 0;   // where writing through ends
    std::int64_t sentUntil_ = 0;      // what was written through is sent on up to here
    std::int64_t settledUntil_ = 0;   // and known to be on the medium up to here
    int writeOutError_ = 0;           // a failure of the medium to take bytes sent on, not reported yet
    int sectorSize_ = 512;         // what reads around the cache are aligned on
    bool blockDevice_ = false;
    std::int64_t position_ = 0;
    std::int64_t sizeSeen_ = 0;    // the size the system gave last (or more, after a write)
    bool lastReadFull_ = false;    // the last read delivered all it was asked for
    bool dataEnded_ = false;       // the last read met the end of the data: the system gave 0 bytes
    bool copyInSystem_ = true;     // the system has not refused to copy from this file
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

// The size of a named file (of a disk: its device's size), or -1 when it cannot be looked at.
std::int64_t FileSizeOf(const QString& name);

// What a name stands for, looked at without opening it (so a fifo is never waited at).
enum class FileKind { Missing, Regular, Folder, BlockDevice, CharacterDevice, Fifo, Other };
FileKind KindOf(const QString& name);

}  // namespace tessevo
