#pragma once
// The hex editor's files as the file layer reaches them: a file's (or disk's) bytes read where they are
// asked for, what a file is on disk (to see another program's changes), the two ways its bytes are
// written back (the changed ranges in place, or every byte into another file), and the backup copy with
// the mark of a write-back under way.
//
// Every call goes through the system-call table (core/SystemCalls.h), so tests can make them fail.
// Failures raise IoError with the program's code, unless a function says it returns an errno.

#include "core/NewFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

struct stat;

namespace tessevo {

// ---- A file's bytes, read where they are asked for ----
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to count bytes at offset into `into`: how many came (fewer only where the data end), or
    // -1 with errno set when the system could not read them.
    virtual std::int64_t ReadAt(std::int64_t offset, std::uint8_t* into, std::int64_t count) = 0;
    // What the source is on disk now (fstat); false when it cannot say.
    virtual bool Look(struct stat& info) { (void)info; return false; }
};

// What a file is on disk: the same file, size and modification time (to the nanosecond).
struct FileState {
    bool known = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};
FileState FileStateOf(const struct stat& info);
// Whether size or modification time differ (what a program writing the file changes).
bool ContentMayDiffer(const FileState& a, const FileState& b);

struct OpenedBytes {
    std::unique_ptr<ByteSource> source;
    std::int64_t size = 0;
    FileState state;
    bool isDevice = false;   // a disk (block device), sized by the device
};
// Opens a plain file or a disk read-only (without waiting on a pipe) for its bytes. 0, or the errno of
// the refusal: EACCES for a folder, a pipe or a character device; the reads' errno when no sector of
// the first firstPage bytes can be read (tried in sectors of `sector` bytes).
int OpenBytes(const QString& name, std::int64_t firstPage, std::int64_t sector, OpenedBytes& opened);

// ---- Writing bytes back ----
// Copies count bytes at offset of the data into `into`; false when some of them cannot be read (they are
// then never written).
using ByteReader = std::function<bool(std::int64_t offset, std::int64_t count, std::uint8_t* into)>;

// The state of the file at name now; AccessDenied for a read-only file (no write permission for its
// owner), the system's code when it cannot be looked at.
FileState WritableFileState(const QString& name);
// Writes the ranges [start, end) of the data (size bytes in all) into name in place, then flushes it:
// the file keeps its inode, owner and links, and is cut to size when it holds more. Refused before any
// write when the opened file is not the one `expected` describes (ChangedElsewhere) or is read-only.
// touched tells whether a write was asked of the system before a failure; after receives what the file
// is on disk once written (also when a failure came after the first write).
void WriteRangesInPlace(const QString& name, const FileState& expected, const std::map<std::int64_t, std::int64_t>& ranges,
                        std::int64_t size, const ByteReader& read, FileState& after, bool& touched);
// Writes every byte of the data into name (created when missing, an existing file cut to size).
void WriteWholeFile(const QString& name, std::int64_t size, const ByteReader& read);

// ---- The backup and the mark of a write-back under way ----
// The backup's name: the extension of the file's name replaced by extension ("disk.img" → "disk.bak"),
// or extension appended to a name without one ("notes" → "notes.bak", ".profile" → ".profile.bak").
// A name that would be over the 255 bytes of a file name is cut (at a whole character) and ends in "~"
// and eight hexadecimal digits of the file's whole name, before the extension.
QString BackupName(const QString& name, const QString& extension);
// The other names a backup takes when its own is kept for another: "disk.bak~2" up to "disk.bak~9"
// (cut as BackupName cuts). Slot 0 is BackupName itself.
constexpr int kBackupSlots = 9;
QString BackupSlotName(const QString& name, const QString& extension, int slot);
// The mark of a save under way or cut short, beside its backup: "dir/disk.bak" → "dir/.disk.bak.unfinished",
// cut as BackupName cuts when it would be over 255 bytes. It holds the name of the file being saved.
QString UnfinishedMarkName(const QString& backupName);

// What stands at the mark's name beside a backup.
struct UnfinishedMark {
    enum class State {
        None,      // nothing
        Names,     // a mark this program made (a plain file of one link), naming `file`
        Foreign,   // something else: `holds` says what (an empty or unreadable file, a folder, a link, a fifo)
    };
    State state = State::None;
    QString file;
    NameHolds holds = NameHolds::Nothing;
};
// Read without waiting (a fifo there is only looked at) and never through a link.
UnfinishedMark ReadUnfinishedMark(const QString& backupName);
// Whether a mark names the file name (by its name, or as another name of the same file).
bool MarkNames(const UnfinishedMark& mark, const QString& name);

// Holds an opening's backup as in use while it lives: another opening of the same file (in this or
// another running copy of the program) then keeps it and takes another name for its own.
class BackupHold {
public:
    BackupHold() = default;
    explicit BackupHold(int fd) : fd_(fd) {}
    ~BackupHold();
    BackupHold(BackupHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    BackupHold& operator=(BackupHold&& other) noexcept;
    BackupHold(const BackupHold&) = delete;
    BackupHold& operator=(const BackupHold&) = delete;

private:
    int fd_ = -1;
};

// Where an opening's backup goes: the first of the backup's names (BackupSlotName) that no other file
// or opening keeps.
struct BackupPlace {
    QString backup;
    // A save of this file cut short left its backup and mark there: the backup is kept as it is (it may
    // hold the only whole copy of the file), and no copy is made.
    bool kept = false;
    // The first name passed over and why, when the backup does not take its own name: its backup is in
    // use by another opening of the file, still open (InUse); its mark names another file, whose save
    // was cut short (AnotherFilesMark); or what stands at its mark's name is no mark of this program
    // (ForeignMark). Such a name and its mark stay as they are.
    enum class Reason { None, InUse, AnotherFilesMark, ForeignMark };
    Reason reason = Reason::None;
    QString passedOver;
    bool passedOverExists = false;   // a backup stands at the name passed over
    UnfinishedMark mark;             // the mark found beside it
};
// Chooses the place for the backup of name: a kept backup of a save of this file cut short (under any
// of its names) first, else the first name whose mark is absent or is this file's own without a backup,
// and whose backup is not in use by another opening. IoError(NoBackupName) when every name is taken.
BackupPlace ChooseBackupPlace(const QString& name, const QString& extension);
// The backups that saves of this file cut short left (a mark naming it stands beside each, and no
// opening still open holds them), in slot order.
QStringList UnfinishedBackupsOf(const QString& name, const QString& extension);

// The backup copy itself: name's content on disk into a new hidden file beside backupName (with name's
// permission bits): a clone where the file system shares blocks, else its data parts only, so holes stay
// holes (NoRoomForBackup, nothing copied, when they would not fit); flushed and renamed to backupName
// once complete, then the folder flushed; a link standing there is replaced, never followed. Temporary
// copies that an earlier, killed copy left are removed first (not those another running copy is
// making). Refuses (AccessDenied) a backupName that is the file itself or no plain file. With an
// expected state, a file that is not that one any more once copied (another program wrote it meanwhile)
// is refused (ChangedElsewhere). A backup that another opening took meanwhile is not replaced
// (SharingViolation). On a failure the temporary copy is removed and an older backup stays. The
// returned hold keeps the backup in use.
BackupHold CopyToBackup(const QString& name, const QString& backupName, const FileState& expected = {});
// Puts the mark beside backupName, naming fileName, as a new file flushed with its folder; what it is
// on disk is returned, for RemoveUnfinishedMark.
FileState PutUnfinishedMark(const QString& backupName, const QString& fileName);
// Removes the mark beside backupName when it is still the one put (a mark left by a failed removal only
// warns once too often).
void RemoveUnfinishedMark(const QString& backupName, const FileState& put);
// Removes the temporary copies a killed backup copy left beside backupName.
void RemoveLeftOverBackupCopies(const QString& backupName);

}  // namespace tessevo
