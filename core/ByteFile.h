#pragma once
// The hex editor's files as the file layer reaches them: a file's (or disk's) bytes read where they are
// asked for, what a file is on disk (to see another program's changes), the two ways its bytes are
// written back (the changed ranges in place, or every byte into another file), and the backup copy with
// the mark of a write-back under way.
//
// Every call goes through the system-call table (core/SystemCalls.h), so tests can make them fail.
// Failures raise IoError with the program's code, unless a function says it returns an errno.

#include <QString>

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
QString BackupName(const QString& name, const QString& extension);
// The mark of a save under way or cut short, beside its backup: "dir/disk.bak" → "dir/.disk.bak.unfinished".
// It holds the name of the file being saved.
QString UnfinishedMarkName(const QString& backupName);
// The file that a mark at UnfinishedMarkName(backupName) names, or an empty string when there is no
// mark (a mark that cannot be read names "?").
QString UnfinishedSaveOf(const QString& backupName);
// The backup copy itself: name's content on disk into a new hidden file beside backupName (with name's
// permission bits): a clone where the file system shares blocks, else its data parts only, so holes stay
// holes (NoRoomForBackup, nothing copied, when they would not fit); flushed and renamed to backupName
// once complete, then the folder flushed; a link standing there is replaced, never followed. Temporary
// copies that an earlier, killed copy left are removed first. Refuses (AccessDenied) a backupName that
// is the file itself or no plain file. On a failure the temporary copy is removed and an older backup
// stays.
void CopyToBackup(const QString& name, const QString& backupName);
// Puts the mark beside backupName, naming fileName, flushed with its folder.
void PutUnfinishedMark(const QString& backupName, const QString& fileName);
void RemoveUnfinishedMark(const QString& backupName);   // a mark left by a failed removal only warns once too often
// Removes the temporary copies a killed backup copy left beside backupName.
void RemoveLeftOverBackupCopies(const QString& backupName);

}  // namespace tessevo
