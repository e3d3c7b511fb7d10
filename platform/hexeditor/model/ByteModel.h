#pragma once
// The hex editor's working copy of a file: the file's bytes read as they are asked for, in pages kept in a
// bounded cache, the bytes changed since the opening as an overlay of ranges over them, the marks of the
// bytes changed since the last load or save, and the undo history of overwrites.
//
// The data never change size (overwrite only). Nothing is read at a load but the file's size, so a file
// or disk of any size opens at once, and the memory stays the cache's plus the edits'. A part of the file
// that cannot be read (a damaged sector) is unreadable: it says so, is never typed over and never
// written. The model itself reaches no file: it reads its bytes from a ByteSource, and its loads and
// saves go through the file layer's core/ByteFile.
//
// Units: every offset, size and count is a byte count of 64 bits.

#include "core/ByteFile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tessevo {

// A set of byte offsets kept as sorted, disjoint, non-touching half-open ranges [start, end).
class ByteRanges {
public:
    void Add(std::int64_t start, std::int64_t end);   // empty ranges are ignored
    bool Contains(std::int64_t offset) const;
    bool Empty() const { return ranges_.empty(); }
    void Clear() { ranges_.clear(); }
    std::size_t RangeCount() const { return ranges_.size(); }
    // The ranges as (start, end) pairs in order.
    const std::map<std::int64_t, std::int64_t>& Ranges() const { return ranges_; }

private:
    std::map<std::int64_t, std::int64_t> ranges_;   // start → end
};

// One overwrite as the history keeps it: where, what was there, what was put.
struct ByteEditRecord {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    std::int64_t End() const { return offset + std::int64_t(after.size()); }
};

class ByteModel {
public:
    static constexpr std::int64_t kPageSize = std::int64_t(64) << 10;    // bytes read at once
    static constexpr std::size_t kCachedPages = 512;                     // 32 MiB of them at most
    static constexpr std::int64_t kSectorSize = 512;                     // what stays unreadable at least

    ByteModel() = default;
    ByteModel(const ByteModel&) = delete;
    ByteModel& operator=(const ByteModel&) = delete;

    // ---- Files ----
    // Opens the file (read-only, so a file one may only read loads too) as the new working copy, reading
    // nothing of it yet. true when loaded: the name is kept, marks, history and edits are cleared, and a
    // new opening starts (see Save's backup). false when the file is missing, cannot be opened or is no
    // plain file (a folder, a pipe, a device): nothing changes, and hostError (when given) receives why,
    // as an errno (EACCES for a file that is no plain file). What the file was on disk (device, inode,
    // size, modification time) is noted.
    bool Load(const QString& name, int* hostError = nullptr);
    // The same over any source of size bytes, as the bytes of a file named name (a test's source).
    void LoadFrom(std::unique_ptr<ByteSource> source, std::int64_t size, const QString& name);
    // Saves the working copy.
    // Into FileName() (the file loaded or saved last), in place: only the bytes changed since then are
    // written (the file keeps its inode, owner and links), then flushed to the medium. Refused, nothing
    // written:
    //  - a read-only file (no write permission for its owner), also where the system would let this user
    //    write it;
    //  - a file another program changed since it was last read or written here (ChangedElsewhere): not
    //    the same file any more, or another size or modification time;
    //  - a vanished file (the system's code).
    // With createBackup, the first save after the first change of an opening first copies the file on
    // disk to BackupName(name, backupExtension), flushed with its folder before the file is touched; no
    // later save of the same opening replaces that backup, whatever failed or succeeded. A backup copy
    // that fails writes nothing (the incomplete copy is removed, an older backup stays) and is tried
    // again by the next save. While the file is written, a mark stands beside the backup
    // (UnfinishedMarkName): a save cut short (killed, a power cut, a failed write) leaves it there, and
    // while a mark of this file that an earlier opening left stands, the backup beside it is kept as it
    // is and no new one is made. A backup that another opening of the file still open holds, or one
    // beside which stands another file's mark or something that is no mark of this program, is kept
    // too: the backup then takes the next free name (ChooseBackupPlace), and TakeBackupNotice says so.
    // The opening holds its backup in use until the next load.
    // Into another name: every byte, the file created when missing (an existing one is cut to Size()).
    // On success marks are cleared, the data count as unchanged and the name is kept. Throws IoError with
    // the program's code on a failure; marks, history and the modified state then stay, and the bytes a
    // failed write may have reached count as changed until a save succeeds.
    void Save(const QString& name, bool createBackup, const QString& backupExtension);
    QString FileName() const { return fileName_; }
    // Whether the data are a disk's (a block device): its saves make no backup and leave no mark.
    bool IsDevice() const { return isDevice_; }
    // Whether this opening has its backup (made, or an earlier one kept under an unfinished mark).
    bool BackupTaken() const { return backupTaken_; }
    // Where this opening's backup is, once taken.
    QString BackupFile() const { return backup_; }
    // Once, after the save that made it: where the backup went when it did not take its own name, and
    // why (empty otherwise).
    std::optional<BackupPlace> TakeBackupNotice();

    // ---- Bytes ----
    std::int64_t Size() const { return size_; }
    // The byte at offset; throws Failure("Invalid GetMemory index") when offset < 0 or >= Size(), and
    // IoError(MediumError) when it cannot be read.
    std::uint8_t At(std::int64_t offset) const;
    // Copies the bytes of [offset, offset + count) into `into` (the part inside the data; the count
    // copied is returned). Bytes that cannot be read come as 0 and their ranges go to unreadable (when
    // given; cleared first).
    std::int64_t Read(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable = nullptr) const;
    // Whether the byte at offset cannot be read (its page is read first when it was not yet); false
    // outside the data.
    bool IsUnreadable(std::int64_t offset) const;
    // Whether another program changed the file (its size or modification time) since the load or the
    // last save. Before each page not yet read the file is looked at; from such a change on, no page
    // is read any more (they stay unreadable), so bytes of two versions of the file never stand side by
    // side.
    bool ChangedOnDisk() const { return changedOnDisk_; }

    // ---- Search ----
    // The first byte of the leftmost occurrence of the pattern that begins at or after start and ends at
    // or before end (cut down to Size() - 1), over the data as edited; unreadable bytes match nothing.
    // -1 when there is none. progress, when given, is called between blocks with the offset reached; it
    // returns false to stop the search, which then returns -2.
    std::int64_t Find(const std::uint8_t* pattern, std::int64_t length, std::int64_t start, std::int64_t end,
                      bool ignoreCase, const std::function<bool(std::int64_t)>& progress = nullptr) const;

    // ---- Changes ----
    bool Modified() const;                        // changed since the last load or save
    bool IsChanged(std::int64_t offset) const;    // the byte's change mark
    // Grows at every load, save, overwrite, undo and redo: equal counts, the same data and marks.
    std::uint64_t ChangeCount() const { return changeCount_; }
    const ByteRanges& ChangeMarks() const { return marks_; }

    // Overwrites count bytes from offset (the range must lie inside the data and be readable; false and
    // nothing done otherwise). With mergeWithLast the edit joins the last history record when it overlaps it or
    // continues it, so a run of typing undoes in one step.
    bool Overwrite(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count, bool mergeWithLast = false);

    // ---- Undo and redo ----
    // Each takes back (or puts again) one history record; false when there is none. The record's range
    // goes to changedStart/changedEnd when given, so the caller can show it.
    bool Undo(std::int64_t* changedStart = nullptr, std::int64_t* changedEnd = nullptr);
    bool Redo(std::int64_t* changedStart = nullptr, std::int64_t* changedEnd = nullptr);
    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < history_.size(); }

private:
    // A page of the file as read: its bytes (0 where unreadable), and where it stands in the cache.
    struct Page {
        std::vector<std::uint8_t> bytes;
        std::list<std::int64_t>::iterator use;
    };
    const Page& PageAt(std::int64_t index) const;   // read on first use; the least used page goes
    bool OnDiskChanged() const;                     // looks at the file again, unless a change was seen
    void ReadPage(std::int64_t index, Page& page) const;
    void WriteOverlay(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count);
    void ApplyOverlay(std::int64_t offset, std::int64_t count, std::uint8_t* into, ByteRanges* unreadable) const;

    void SaveInPlace(const QString& backupExtension, bool createBackup);
    void ForgetBackup();   // a new opening: no backup, no mark, nothing held
    ByteReader Reader() const;   // the data's bytes, for the file layer's writes
    void RebuildMarks();

    std::unique_ptr<ByteSource> source_;
    std::int64_t size_ = 0;
    mutable std::unordered_map<std::int64_t, Page> pages_;
    mutable std::list<std::int64_t> uses_;     // page indexes, the most recently used first
    mutable ByteRanges unreadable_;            // bytes the source could not give
    mutable bool changedOnDisk_ = false;
    // The bytes as edited since the load, start → bytes; disjoint, non-touching ranges.
    std::map<std::int64_t, std::vector<std::uint8_t>> overlay_;
    QString fileName_;
    FileState disk_;              // fileName_ on disk, as last read or written
    bool isDevice_ = false;
    bool backupTaken_ = false;    // this opening's backup is there
    bool keptBackup_ = false;     // it is one a save cut short left, kept under its mark
    QString backup_;              // its name
    BackupHold hold_;             // the backup this opening made, held in use
    std::optional<BackupPlace> backupNotice_;
    bool ownMark_ = false;        // the unfinished mark beside the backup is this opening's own
    FileState mark_;              // what that mark is on disk
    bool mayBeMixed_ = false;     // a write of this opening failed after it began: the file is part old, part new

    // The history is one line of records; done_ of them are applied. The file on disk matches the data
    // at savedAt_ records, apart from the bytes of lostMarks_ (changes whose records a new edit dropped
    // from the redo side), so the marks are lostMarks_ plus the records between savedAt_ and done_.
    std::uint64_t changeCount_ = 0;
    std::vector<ByteEditRecord> history_;
    std::size_t done_ = 0;
    std::size_t savedAt_ = 0;
    ByteRanges lostMarks_;
    ByteRanges marks_;
};

}  // namespace tessevo
